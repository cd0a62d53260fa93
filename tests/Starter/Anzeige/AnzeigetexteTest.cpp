#include "Starter/Anzeige/Anzeigetexte.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Plattform/System.h"

namespace velmar::starter {
namespace {

constexpr std::int64_t Groesste = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t Kleinste = std::numeric_limits<std::int64_t>::min();

TEST(Anzeigetexte, GroesseRundetHalbeVonNullWegMitDeutschemKomma) {
  const std::vector<std::pair<std::int64_t, std::string>> faelle{
      {0, "0,0 MB"},
      {52'428, "0,0 MB"},               // 0.04999…
      {52'429, "0,1 MB"},               // 0.05000…
      {262'144, "0,3 MB"},              // exactly 0.25: the half goes up
      {786'432, "0,8 MB"},              // exactly 0.75
      {1'048'575, "1,0 MB"},
      {1'572'864, "1,5 MB"},
      {1'073'741'823, "1024,0 MB"},     // just below 2^30 stays in MB
      {1'073'741'824, "1,0 GB"},
      {1'610'612'736, "1,5 GB"},
      {Groesste, "8589934592,0 GB"},    // exact at the top of the range
      {-262'144, "-0,3 MB"},
      {-1, "0,0 MB"},
      {Kleinste, "-8796093022208,0 MB"},
  };
  for (const auto& [bytes, text] : faelle) EXPECT_EQ(Anzeigetexte::Groesse(bytes), text) << bytes;
}

TEST(Anzeigetexte, ProzentBleibtZwischenNullUndHundert) {
  struct Fall {
    std::int64_t fertig, gesamt;
    int prozent;
  };
  for (const Fall& fall : std::vector<Fall>{{5, 0, 0},
                                            {5, -3, 0},
                                            {-5, 10, 0},
                                            {20, 10, 100},
                                            {1, 3, 33},
                                            {2, 3, 66},  // the fraction is dropped
                                            {Groesste - 1, Groesste, 99},
                                            {Groesste / 2, Groesste, 49},
                                            {Groesste, Groesste, 100}})
    EXPECT_EQ(Anzeigetexte::Prozent({"x", fall.fertig, fall.gesamt}), fall.prozent)
        << fall.fertig << " von " << fall.gesamt;
}

TEST(Anzeigetexte, SchrittUndFortschrittsseite) {
  EXPECT_EQ(Anzeigetexte::Schritt({"Lädt Fassung 2.0.0.1 …", 1'572'864, 3'145'728}),
            "Lädt Fassung 2.0.0.1 … 1,5 MB von 3,0 MB (50 %)");
  // Without a size only the text, whatever is done.
  EXPECT_EQ(Anzeigetexte::Schritt({"Fragt nach der neuesten Fassung …", 500, 0}), "Fragt nach der neuesten Fassung …");

  const Anzeigetexte texte("/home/u/Desktop");
  EXPECT_EQ(texte.Laufend({"Startet …", 0, 0}, "/home/u/.local/share/Velmar", false),
            "Startet …\n\nZiel: /home/u/.local/share/Velmar");
  EXPECT_EQ(texte.Laufend({"Startet …", 0, 0}, "C:\\V", true), "Startet …\n\nZiel: <a href=\"C:\\V\">C:\\V</a>");
}

TEST(Anzeigetexte, OrteNenntJedenOrtEinmalInDerReihenfolgeDerPfade) {
  const Anzeigetexte windows("C:\\Users\\u\\Desktop");
  EXPECT_EQ(windows.Orte({"C:\\Users\\u\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Velmar Studio.lnk",
                          "c:\\users\\U\\desktop\\Velmar Studio.lnk"}),
            "Startmenü und Desktop");
  EXPECT_EQ(windows.Orte({"C:\\Users\\u\\Desktop\\a.lnk", "C:\\Users\\u\\Desktop\\b.lnk"}), "Desktop");
  EXPECT_EQ(windows.Orte({"D:\\STARTMENÜ\\x.lnk"}), "Startmenü");

  const Anzeigetexte unix("/home/u/Desktop");
  EXPECT_EQ(unix.Orte({"/Users/u/Applications/Velmar Studio.app"}), "Programme");
  // "Applications" counts only in its exact letter case.
  EXPECT_EQ(unix.Orte({"/Users/u/applications/Velmar Studio.app"}), "Anwendungsmenü");
  EXPECT_EQ(unix.Orte({"/home/u/.local/share/applications/velmar-studio.desktop"}), "Anwendungsmenü");
  // Without a desktop folder nothing counts as the desktop.
  EXPECT_EQ(Anzeigetexte("").Orte({"/home/u/Desktop/x.desktop"}), "Anwendungsmenü");
  EXPECT_EQ(unix.Orte({}), "");
}

TEST(Anzeigetexte, FertigeSeiteMitUndOhneVerknuepfungenUndLinks) {
  const Anzeigetexte texte("C:\\Users\\u\\Desktop", true);
  Installationsangaben angaben{"Velmar Studio", "2.0.0.1", "C:\\V\\produkte\\studio", "C:\\V\\velmar.exe",
                               {"C:\\Users\\u\\Desktop\\Velmar Studio.lnk"}, "C:\\V\\protokoll\\starter.log"};
  EXPECT_EQ(texte.FertigTitel(angaben), "Velmar Studio 2.0.0.1 ist installiert.");
  EXPECT_EQ(texte.Fertig(angaben, true),
            "Installiert in:\n<a href=\"C:\\V\\produkte\\studio\">C:\\V\\produkte\\studio</a>\n\n"
            "Starten über die Verknüpfung „Velmar Studio“ (Desktop). Neue Fassungen lädt der Starter beim Start "
            "selbst.\nEntfernen: Einstellungen › Apps › Velmar Studio.");
  EXPECT_EQ(texte.Details(angaben, false),
            "Starter: C:\\V\\velmar.exe\nVerknüpfung: C:\\Users\\u\\Desktop\\Velmar Studio.lnk\n"
            "Protokoll: C:\\V\\protokoll\\starter.log");

  angaben.Verknuepfungen.clear();
  EXPECT_EQ(texte.Fertig(angaben, false),
            "Installiert in:\nC:\\V\\produkte\\studio\n\nNeue Fassungen lädt der Starter beim Start selbst.");
  EXPECT_EQ(texte.Details(angaben, true),
            "Starter: <a href=\"C:\\V\\velmar.exe\">C:\\V\\velmar.exe</a>\n"
            "Protokoll: <a href=\"C:\\V\\protokoll\\starter.log\">C:\\V\\protokoll\\starter.log</a>");
}

// The uninstall entry lies in the Windows settings: only the Windows finished page
// names it, and only where it can show links (the window, not the terminal).
TEST(Anzeigetexte, EntfernenNurAufWindowsMitLinks) {
  const Installationsangaben angaben{"Velmar Studio", "2.0.0.1", "/v/studio", "/v/velmar", {}, "/v/starter.log"};
  const std::string zeile = "\nEntfernen: Einstellungen › Apps › Velmar Studio.";
  struct Fall {
    bool windows;
    bool links;
    bool mitZeile;
  };
  for (const Fall& fall : {Fall{true, true, true}, Fall{true, false, false}, Fall{false, true, false},
                           Fall{false, false, false}}) {
    SCOPED_TRACE(testing::Message() << "windows " << fall.windows << ", links " << fall.links);
    const std::string text = Anzeigetexte("/home/u/Desktop", fall.windows).Fertig(angaben, fall.links);
    EXPECT_EQ(text.ends_with(zeile), fall.mitZeile) << text;
    EXPECT_EQ(text.find("Entfernen") != std::string::npos, fall.mitZeile) << text;
  }
  // By default the running system decides.
  EXPECT_EQ(Anzeigetexte("/home/u/Desktop").Fertig(angaben, true).ends_with(zeile), system::Systemteil() == "win");
}

}  // namespace
}  // namespace velmar::starter
