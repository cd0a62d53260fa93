// The terminal's progress line: drawn in place, never wrapping, messages around
// it, and a display that no report can hold up.
#include "Starter/Anzeige/Terminalanzeige.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Starter/Anzeige/Starteranzeige.h"
#include "Starter/Anzeige/Terminalzeile.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::starter {
namespace {

using namespace std::chrono_literals;
using test::WarteBis;

// A terminal that keeps everything written to it, as one text and as writes.
class Mitschrift {
 public:
  explicit Mitschrift(int spalten = 80)
      : zeile_([this](std::string_view bytes) { Nimm(bytes); }, [spalten] { return std::optional<int>(spalten); }) {}

  Terminalzeile& Zeile() { return zeile_; }
  std::string Text() {
    std::lock_guard sperre(mutex_);
    return text_;
  }
  std::size_t Schreibvorgaenge() {
    std::lock_guard sperre(mutex_);
    return vorgaenge_;
  }
  // What the screen's last row shows: the text after the last line feed, with each
  // carriage return starting over (later characters overwrite earlier ones).
  std::string LetzteZeile() {
    const std::string text = Text();
    std::vector<std::string> zeichen;  // one UTF-8 character per column
    std::size_t spalte = 0;
    for (std::size_t i = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1; i < text.size(); ++i) {
      if (text[i] == '\r') {
        spalte = 0;
        continue;
      }
      if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
        zeichen[spalte - 1] += text[i];
        continue;
      }
      if (spalte < zeichen.size()) zeichen[spalte] = text[i];
      else zeichen.emplace_back(1, text[i]);
      ++spalte;
    }
    while (!zeichen.empty() && zeichen.back() == " ") zeichen.pop_back();
    std::string zeile;
    for (const auto& z : zeichen) zeile += z;
    return zeile;
  }
  // What the terminal itself echoes at the cursor, as "^C" for the interrupt key.
  void Echo(std::string_view bytes) {
    std::lock_guard sperre(mutex_);
    text_ += bytes;
  }
  // Holds every write until Gib() is called.
  void Halte() {
    std::lock_guard sperre(mutex_);
    gehalten_ = true;
  }
  void Gib() {
    {
      std::lock_guard sperre(mutex_);
      gehalten_ = false;
    }
    frei_.notify_all();
  }

 private:
  void Nimm(std::string_view bytes) {
    std::unique_lock sperre(mutex_);
    frei_.wait(sperre, [&] { return !gehalten_; });
    text_ += bytes;
    ++vorgaenge_;
  }

  std::mutex mutex_;
  std::condition_variable frei_;
  bool gehalten_ = false;
  std::string text_;
  std::size_t vorgaenge_ = 0;
  Terminalzeile zeile_;
};

TEST(Terminalzeile, ZeichnetAnOrtUndStelle) {
  Mitschrift terminal(19);
  auto& zeile = terminal.Zeile();
  zeile.Zeichne("Lädt Fassung 2.0 …(50 %)");  // cut to 18 characters, not inside "…" or "ä"
  EXPECT_EQ(terminal.Text(), "\rLädt Fassung 2.0 …");
  zeile.Zeichne("kurz");
  // The rest of the longer line is blanked out, and the cursor stands after the new one.
  EXPECT_EQ(terminal.Text(), "\rLädt Fassung 2.0 …\rkurz" + std::string(14, ' ') + "\rkurz");
  EXPECT_EQ(terminal.LetzteZeile(), "kurz");

  // A message takes the row of the progress line, which is drawn again below it.
  zeile.Schreibe("studio: – → 1.0 (Probe).");
  EXPECT_TRUE(terminal.Text().ends_with("\r    \rstudio: – → 1.0 (Probe).\nkurz")) << terminal.Text();
  zeile.Beende();
  EXPECT_EQ(terminal.LetzteZeile(), "");
  zeile.Schreibe("fertig");
  EXPECT_TRUE(terminal.Text().ends_with("\r    \rfertig\n"));

  // Without a progress line a message is just the line, in one write.
  Mitschrift still;
  still.Zeile().Schreibe("eine Zeile");
  EXPECT_EQ(still.Text(), "eine Zeile\n");
  EXPECT_EQ(still.Schreibvorgaenge(), 1u);
}

TEST(Terminalzeile, SpaltenZaehlenZeichen) {
  struct Fall {
    std::string text;
    std::size_t spalten;
    std::string gekuerzt3;
  };
  for (const Fall& fall : std::vector<Fall>{{"", 0, ""}, {"abc", 3, "abc"}, {"äöüß", 4, "äöü"}, {"a…b…", 4, "a…b"}}) {
    EXPECT_EQ(Terminalzeile::Spalten(fall.text), fall.spalten) << fall.text;
    EXPECT_EQ(Terminalzeile::Gekuerzt(fall.text, 3), fall.gekuerzt3) << fall.text;
  }
}

TEST(Terminalanzeige, ZeileMitGroessenUndGeschwindigkeit) {
  struct Fall {
    Installationsschritt schritt;
    std::optional<std::int64_t> rate;
    std::string zeile;
  };
  for (const Fall& fall : std::vector<Fall>{
           {{"Fragt nach der neuesten Fassung …", 0, 0}, std::nullopt, "Fragt nach der neuesten Fassung …"},
           {{"Lädt Fassung 2.0.0.1 …", 1'572'864, 3'145'728}, std::nullopt,
            "Lädt Fassung 2.0.0.1 … 1,5 MB von 3,0 MB (50 %)"},
           // With a total: the time left, rounded up.
           {{"Lädt Fassung 2.0.0.1 …", 1'572'864, 3'145'728}, 10'485'760,
            "Lädt Fassung 2.0.0.1 … 1,5 MB von 3,0 MB (50 %) – 10,0 MB/s, noch 1 s"},
           {{"Lädt Fassung 2.0.0.1 …", 35'651'584, 135'266'304}, 20'342'374,
            "Lädt Fassung 2.0.0.1 … 34,0 MB von 129,0 MB (26 %) – 19,4 MB/s, noch 5 s"},
           {{"Lädt Fassung 2.0.0.1 …", 0, 94'371'840}, 1'048'576,
            "Lädt Fassung 2.0.0.1 … 0,0 MB von 90,0 MB (0 %) – 1,0 MB/s, noch 2 min"},
           {{"Lädt Fassung 2.0.0.1 …", 0, 4'089'446'400}, 1'048'576,
            "Lädt Fassung 2.0.0.1 … 0,0 MB von 3,8 GB (0 %) – 1,0 MB/s, noch 1 h 5 min"},
           {{"Lädt Fassung 2.0.0.1 …", 3'145'728, 3'145'728}, 1'048'576,
            "Lädt Fassung 2.0.0.1 … 3,0 MB von 3,0 MB (100 %) – 1,0 MB/s"},
           // A download without a known total shows what has arrived.
           {{"Lädt Fassung 2.0.0.1 …", 5'242'880, 0}, 1'048'576, "Lädt Fassung 2.0.0.1 … 5,0 MB – 1,0 MB/s"},
       })
    EXPECT_EQ(Terminalanzeige::Zeile(fall.schritt, fall.rate), fall.zeile);

  EXPECT_EQ(Terminalanzeige::LadendeFassung("Lädt Fassung 2.0.0.1 …"), "2.0.0.1");
  for (const std::string text : {"Lädt Fassung ../x …", "Lädt Fassung  …", "Legt die Verknüpfungen an …",
                                 "Lädt Fassung 2.0.0.1"})
    EXPECT_EQ(Terminalanzeige::LadendeFassung(text), std::nullopt) << text;
}

TEST(Terminalanzeige, BerichteAusVielenThreadsWartenNieAufDasTerminal) {
  Mitschrift terminal;
  Terminalanzeige anzeige(terminal.Zeile(), "/home/u/Desktop");
  std::stop_source abbruch;
  anzeige.Zeige("Velmar Studio", "/home/u/produkte/studio", abbruch);
  // The terminal stops taking output (a person pressed Ctrl+S): reports go on.
  terminal.Halte();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&anzeige, t] {
      for (int i = 1; i <= 20'000; ++i) anzeige.Report({"Lädt Fassung 1.0 …", i, 20'000 + t});
    });
  for (auto& thread : threads) thread.join();
  anzeige.Report({"Legt die Verknüpfungen an …", 0, 0});
  terminal.Gib();
  EXPECT_TRUE(WarteBis([&] { return terminal.LetzteZeile() == "Legt die Verknüpfungen an …"; }))
      << terminal.LetzteZeile();
}

TEST(Terminalanzeige, HoechstensZehnMalInDerSekunde) {
  Mitschrift terminal;
  const auto anfang = std::chrono::steady_clock::now();
  {
    Terminalanzeige anzeige(terminal.Zeile(), "/home/u/Desktop");
    std::stop_source abbruch;
    anzeige.Zeige("Velmar Studio", "/nirgends", abbruch);
    // Reports spread over some hundred milliseconds on purpose: the bound is per time.
    for (int i = 0; i < 400; ++i) {
      anzeige.Report({"Schritt", i, 400});
      std::this_thread::sleep_for(1ms);
    }
  }
  const auto dauer = std::chrono::steady_clock::now() - anfang;
  // One write names the product, one clears the line at the end; the rest are redraws.
  const auto redraws = terminal.Schreibvorgaenge() - 2;
  EXPECT_GE(redraws, 1u);
  EXPECT_LE(redraws, static_cast<std::size_t>(dauer / Terminalanzeige::Abstand) + 1);
}

TEST(Terminalanzeige, ZeigtDenWachsendenDownload) {
  test::TempOrdner ziel;
  Mitschrift terminal;
  Terminalanzeige anzeige(terminal.Zeile(), "/home/u/Desktop");
  std::stop_source abbruch;
  anzeige.Zeige("Velmar Studio", ziel.Pfad(), abbruch);
  anzeige.Report({"Lädt Fassung 2.0.0.1 …", 0, 0});
  // The download writes its package without reporting: the line follows the file.
  test::Schreibe(ziel / "laden-2.0.0.1.paket", std::string(3 << 20, 'x'));
  EXPECT_TRUE(WarteBis([&] { return terminal.LetzteZeile().starts_with("Lädt Fassung 2.0.0.1 … 3,0 MB"); }))
      << terminal.LetzteZeile();
}

// Ctrl+C: the terminal echoes "^C" behind the progress line; that line stays as
// it is, and the message of the cancelled installation starts a row of its own.
TEST(Terminalanzeige, AbbruchEndetDieZeileSauber) {
  Mitschrift terminal;
  Terminalanzeige anzeige(terminal.Zeile(), "/home/u/Desktop");
  std::stop_source abbruch;
  anzeige.Zeige("Velmar Studio", "/ziel", abbruch);
  anzeige.Report({"Lädt Fassung 2.0.0.1 …", 1'572'864, 3'145'728});
  ASSERT_TRUE(WarteBis([&] { return terminal.LetzteZeile().starts_with("Lädt Fassung 2.0.0.1 … 1,5 MB"); }));
  terminal.Echo("^C");
  abbruch.request_stop();
  // Reports still on their way draw nothing any more.
  anzeige.Report({"Lädt Fassung 2.0.0.1 …", 2'097'152, 3'145'728});
  terminal.Zeile().Schreibe("Installation abgebrochen.");
  anzeige.Fehler("Velmar Studio", "Installation abgebrochen.", "/p/starter.log");
  const std::string text = terminal.Text();
  EXPECT_TRUE(text.ends_with("(50 %)^C\nInstallation abgebrochen.\n"
                             "Velmar Studio liess sich nicht installieren: Installation abgebrochen.\n"
                             "Protokoll: /p/starter.log\n"))
      << text;
  EXPECT_EQ(text.find("2,0 MB"), std::string::npos) << text;
}

TEST(Terminalanzeige, FertigUndFehlerOhneLinks) {
  Mitschrift terminal;
  Terminalanzeige anzeige(terminal.Zeile(), "/home/u/Desktop");
  std::stop_source abbruch;
  anzeige.Zeige("Velmar Studio", "/home/u/produkte/studio", abbruch);
  anzeige.Report({"Legt die Verknüpfungen an …", 0, 0});
  ASSERT_TRUE(WarteBis([&] { return terminal.LetzteZeile() == "Legt die Verknüpfungen an …"; }));

  const Installationsangaben angaben{"Velmar Studio", "2.0.0.1", "/home/u/produkte/studio", "/home/u/velmar",
                                     {"/home/u/Desktop/velmar-studio.desktop"}, "/home/u/protokoll/starter.log"};
  EXPECT_TRUE(anzeige.Fertig(angaben));
  const std::string text = terminal.Text();
  EXPECT_NE(text.find("Velmar Studio wird installiert. Ziel: /home/u/produkte/studio (Abbrechen mit Strg+C)\n"),
            std::string::npos);
  // The finished page's texts without links, over the blanked progress line.
  EXPECT_TRUE(text.ends_with("\r" + std::string(27, ' ') + "\r" +
                             "Velmar Studio 2.0.0.1 ist installiert.\n"
                             "Installiert in:\n/home/u/produkte/studio\n\n"
                             "Starten über die Verknüpfung „Velmar Studio“ (Desktop). Neue Fassungen lädt der "
                             "Starter beim Start selbst.\n"
                             "Starter: /home/u/velmar\n"
                             "Verknüpfung: /home/u/Desktop/velmar-studio.desktop\n"
                             "Protokoll: /home/u/protokoll/starter.log\n"))
      << text;
  EXPECT_EQ(text.find("<a"), std::string::npos);

  Mitschrift fehlerterminal;
  Terminalanzeige fehler(fehlerterminal.Zeile(), "/home/u/Desktop");
  EXPECT_TRUE(fehler.Fehler("Velmar Studio", "Die Quelle ist nicht erreichbar.", "/p/starter.log"));
  EXPECT_EQ(fehlerterminal.Text(),
            "Velmar Studio liess sich nicht installieren: Die Quelle ist nicht erreichbar.\n"
            "Protokoll: /p/starter.log\n");
}

TEST(Starteranzeige, OhneTerminalStillUndStartet) {
  // The tests' error stream is a file or pipe, never a terminal.
  ASSERT_EQ(Starteranzeige::ImTerminal("/home/u/Desktop"), nullptr);
  const auto anzeige = Starteranzeige::Neu("/home/u/Desktop");
  ASSERT_NE(anzeige, nullptr);
  EXPECT_TRUE(anzeige->Fertig({}));
  EXPECT_FALSE(anzeige->Fehler("Velmar Studio", "x", "/p"));
}

}  // namespace
}  // namespace velmar::starter
