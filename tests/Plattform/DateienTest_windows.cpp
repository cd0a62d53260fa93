// What the Windows side of the file layer must do beyond the shared contract:
// readers that never block a replace, long paths, reparse points never
// followed, busy files as input/output errors, UTF-16 names.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Plattform/Dateien.h"
#include "Plattform/Dateikennung.h"
#include "Plattform/Dateirechte.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Einzig.h"
#include "Plattform/Fehler.h"
#include "Plattform/Fehlernaht.h"
#include "Plattform/Ordner.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Sha256.h"
#include "Plattform/Zieldatei.h"
#include "Testhilfe/TempOrdner.h"
#include "Fehlerhilfe.h"

namespace velmar::dateien {
namespace {

// A handle held with the given sharing, as another program would hold it.
class Fremdgriff {
 public:
  Fremdgriff(const fs::path& datei, DWORD teilen)
      : h_(CreateFileW(datei.c_str(), GENERIC_READ | GENERIC_WRITE, teilen, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Fremdgriff() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool Offen() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

using test::ArtDes;

// A symbolic link to a folder; false where the system makes none (Wine 8 reports
// success and makes nothing), checked by the reparse point itself.
bool MacheOrdnerlink(const fs::path& link, const fs::path& ziel) {
  CreateSymbolicLinkW(link.c_str(), ziel.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  const DWORD art = GetFileAttributesW(link.c_str());
  return art != INVALID_FILE_ATTRIBUTES && (art & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Wine (8.0) refuses to rename over a file that is open, even with delete
// sharing and POSIX semantics, which Windows 10 and later allow.
bool UnterWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(DateienWindows, LeserHindernDasErsetzenNicht) {
  if (UnterWine()) GTEST_SKIP() << "Wine ersetzt keine Datei, die ein Leser offen hält";
  test::TempOrdner t;
  const fs::path ziel = t / "stand.json";
  ErsetzeAtomar(ziel, "alt");
  Deskriptor leser = OeffneZumLesen(ziel);
  ErsetzeAtomar(ziel, "neu");
  char puffer[8] = {};
  EXPECT_EQ(leser.Lies(puffer, sizeof puffer, ziel), 3u);
  EXPECT_EQ(std::string(puffer, 3), "alt");  // the reader keeps the file it opened
  EXPECT_EQ(LiesText(ziel), "neu");
  EXPECT_FALSE(fs::exists(t / "stand.json.neu"));
}

TEST(DateienWindows, BesetzteDateiIstEinAusgabefehler) {
  test::TempOrdner t;
  const fs::path datei = t / "laeuft.exe";
  test::Schreibe(datei, "programm");
  Fremdgriff besetzt(datei, 0);
  ASSERT_TRUE(besetzt.Offen());
  test::Schreibe(t / "quelle", "neu");
  Deskriptor quelle = OeffneZumLesen(t / "quelle");
  EXPECT_EQ(ArtDes([&] { KopiereUeber(quelle, datei); }), Fehlerart::EinAusgabe);
  EXPECT_EQ(ArtDes([&] { LiesText(datei); }), Fehlerart::EinAusgabe);
  EXPECT_EQ(ArtDes([&] { ErsetzeAtomar(datei, "x"); }), Fehlerart::EinAusgabe);
  EXPECT_FALSE(fs::exists(t / "laeuft.exe.neu"));
}

TEST(DateienWindows, OrdnerUndGeraeteSindKeineDateien) {
  test::TempOrdner t;
  EXPECT_EQ(ArtDes([&] { OeffneZumLesen(t.Pfad()); }), Fehlerart::EinAusgabe);
  EXPECT_EQ(ArtDes([&] { OeffneZumLesen("NUL"); }), Fehlerart::EinAusgabe);
  EXPECT_EQ(ArtDes([&] { LiesText(t / "fehlt"); }), Fehlerart::EinAusgabe);
}

TEST(DateienWindows, PfadeUeber260Zeichen) {
  test::TempOrdner t;
  Teilpfad tief;
  for (int i = 0; i < 12; ++i) tief.push_back(std::string(30, static_cast<char>('a' + i)));
  fs::path voll = t.Pfad();
  for (const std::string& teil : tief) voll /= teil;
  ASSERT_GT(voll.native().size(), 300u);

  {
    // The folder holds the last folder it wrote in, until it goes.
    Ordner ordner = Ordner::Oeffne(t.Pfad());
    Teilpfad datei = tief;
    datei.push_back("inhalt.txt");
    auto neu = ordner.ErstelleDatei(datei);
    neu.Schreibe("tief", 4);
    neu.Schliesse();
  }
  EXPECT_EQ(LiesText(voll / "inhalt.txt"), "tief");
  ErsetzeAtomar(voll / "stand.json", "{}");
  EXPECT_EQ(LiesText(voll / "stand.json"), "{}");
  EXPECT_TRUE(VerschiebeOhneErsetzen(voll / "stand.json", voll / "anders.json"));
  EXPECT_FALSE(VerschiebeOhneErsetzen(voll / "inhalt.txt", voll / "anders.json"));
  EntferneBaum(t / tief.front());
  EXPECT_FALSE(fs::exists(t / tief.front()));
}

// Names that Win32 normalises away (a trailing dot, a trailing blank) in a path
// beyond MAX_PATH: every call of the file layer must reach them in the long form.
// A call that passed the plain path would land in "punkt" beside "punkt." (or fail),
// so the check at the end sees any call that bypasses the long form.
TEST(DateienWindows, JederAufrufNimmtDieLangeForm) {
  test::TempOrdner t;
  fs::path voll = t.Pfad() / L"punkt.";
  for (int i = 0; i < 8; ++i) voll /= std::wstring(30, static_cast<wchar_t>(L'a' + i));
  voll /= L"leer ";
  ASSERT_GT(voll.native().size(), 280u);
  const auto datei = [&](const wchar_t* name) { return voll / name; };

  ErstelleOrdner(voll);
  EXPECT_EQ(Art(voll, Verweise::Selbst), Dateiart::Ordner);
  EXPECT_TRUE(IstOrdner(voll));
  EXPECT_EQ(Absolut(voll / L"x" / L"..").native(), Absolut(voll).native());
  EXPECT_EQ(Absolut(voll).filename().native(), L"leer ");

  ErsetzeAtomar(datei(L"a.json"), "12345");
  EXPECT_EQ(LiesText(datei(L"a.json")), "12345");
  EXPECT_EQ(LiesTextBegrenzt(datei(L"a.json"), 5), "12345");
  EXPECT_EQ(Dateigroesse(datei(L"a.json")), 5u);
  EXPECT_TRUE(IstDatei(datei(L"a.json")));
  EXPECT_TRUE(Vorhanden(datei(L"a.json"), Verweise::Folgen));
  EXPECT_TRUE(KennungVon(datei(L"a.json")).has_value());
  Festschreiben(datei(L"a.json"));

  HaengeAn(datei(L"log"), "eins\n");
  HaengeAnRotierend(datei(L"log"), "zwei\n", "", 1);
  EXPECT_EQ(LiesText(datei(L"log.1")), "eins\n");
  EXPECT_EQ(LiesText(datei(L"log")), "zwei\n");

  Verschiebe(datei(L"a.json"), datei(L"b.json"));
  VerschiebeDauerhaft(datei(L"b.json"), datei(L"c.json"));
  EXPECT_TRUE(VerschiebeOhneErsetzen(datei(L"c.json"), datei(L"d.json")));
  EXPECT_FALSE(VerschiebeOhneErsetzen(datei(L"log"), datei(L"d.json")));
  KopiereUeber(datei(L"d.json"), datei(L"e.json"));
  EXPECT_EQ(Sha256::VonDatei(datei(L"e.json")), Sha256::VonDatei(datei(L"d.json")));
  {
    Zieldatei ziel(datei(L"f.paket"));
    ziel.Schreibe("paket");
    ziel.Schliesse();
  }
  ErstelleGeheim(datei(L"schluessel"), "geheim");
  EXPECT_EQ(LiesText(datei(L"schluessel")), "geheim");
  EXPECT_TRUE(Einzig::Versuche(voll, "sperre").has_value());
  {
    Ordner ordner = Ordner::Oeffne(voll);
    ordner.ErstelleOrdner({"unten.", "leer"});
    auto neu = ordner.ErstelleDatei({"unten.", "g.txt"});
    neu.Schreibe("g", 1);
    neu.Schliesse();
    ordner.ErstelleHartlink({"h.txt"}, {"unten.", "g.txt"});
  }
  EXPECT_EQ(LiesText(datei(L"h.txt")), "g");
  EXPECT_FALSE(EntferneLeerenOrdner(voll / L"unten."));
  EXPECT_TRUE(EntferneLeerenOrdner(voll / L"unten." / L"leer"));
  // Every regular file of the tree flushed, each one counted call.
  if (fehlernaht::Eingebaut()) {
    const std::uint64_t vorher = fehlernaht::Gezaehlt();
    BaumFestschreiben(t.Pfad() / L"punkt.", {});
    EXPECT_EQ(fehlernaht::Gezaehlt() - vorher, 9u);
  }

  std::vector<std::string> namen;
  for (const Ordnereintrag& e : ListeOrdner(voll)) namen.push_back(e.name);
  std::sort(namen.begin(), namen.end());
  EXPECT_EQ(namen, (std::vector<std::string>{"d.json", "e.json", "f.paket", "h.txt", "log", "log.1", "schluessel",
                                             "sperre", "unten."}));
  ASSERT_EQ(ListeOrdner(t.Pfad()).size(), 1u);
  EXPECT_EQ(ListeOrdner(t.Pfad())[0].name, "punkt.");
  EntferneBaum(t.Pfad() / L"punkt.");
  EXPECT_TRUE(ListeOrdner(t.Pfad()).empty());
}

// The long form is made from the path as given, never through Win32's own
// normalisation, and shown plain again.
TEST(DateienWindows, AbsolutUndLangeFormOhneWin32Normalisierung) {
  const std::wstring hier = fs::current_path().native();
  const std::wstring laufwerk = hier.substr(0, 2);
  struct Fall {
    std::wstring gegeben, erwartet;
  };
  const Fall faelle[] = {
      {L"C:\\a\\.\\b\\..\\c.", L"C:\\a\\c."},
      {L"C:/a//b /", L"C:\\a\\b "},
      {L"C:\\a\\..\\..\\..", L"C:\\"},
      {L"\\\\?\\C:\\a\\..\\b", L"C:\\b"},
      {L"\\\\?\\UNC\\rechner\\freigabe\\x.", L"\\\\rechner\\freigabe\\x."},
      {L"\\\\rechner\\freigabe\\a\\..\\..\\b", L"\\\\rechner\\freigabe\\b"},
      {L"\\\\.\\pipe\\rohr", L"\\\\.\\pipe\\rohr"},
      {L"\\oben\\x ", laufwerk + L"\\oben\\x "},
      {L"x.\\y\\..\\z", hier + L"\\x.\\z"},
  };
  for (const Fall& f : faelle) EXPECT_EQ(Absolut(f.gegeben).native(), f.erwartet) << Utf8(f.gegeben);
  // A path given in the long form is held and shown plain; other device paths stay.
  const Fall texte[] = {
      {L"\\\\?\\C:\\x.", L"C:\\x."},
      {L"\\\\?\\UNC\\rechner\\freigabe\\x", L"\\\\rechner\\freigabe\\x"},
      {L"\\\\?\\Volume{1}\\x", L"\\\\?\\Volume{1}\\x"},
  };
  for (const Fall& f : texte) {
    EXPECT_EQ(Pfad(Utf8(fs::path(f.gegeben))).native(), f.erwartet) << Utf8(f.erwartet);
    EXPECT_EQ(Utf8(fs::path(f.gegeben)), Utf8(fs::path(f.erwartet)));
  }
}

TEST(DateienWindows, NamenAlsUtf16) {
  test::TempOrdner t;
  const fs::path datei = t.Pfad() / fs::path(u8"Größe ſ 中.txt");
  ErsetzeAtomar(datei, "x");
  WIN32_FIND_DATAW gefunden{};
  HANDLE suche = FindFirstFileW((t.Pfad() / L"*.txt").c_str(), &gefunden);
  ASSERT_NE(suche, INVALID_HANDLE_VALUE);
  FindClose(suche);
  EXPECT_EQ(std::wstring(gefunden.cFileName), L"Größe ſ 中.txt");
  EXPECT_EQ(LiesText(datei), "x");
}

TEST(DateienWindows, EntferneBaumFolgtKeinemLink) {
  test::TempOrdner t;
  test::Schreibe(t / "draussen" / "bleibt.txt", "wert");
  test::Schreibe(t / "baum" / "innen" / "weg.txt", "weg");
  if (!MacheOrdnerlink(t / "baum" / "innen" / "link", t / "draussen"))
    GTEST_SKIP() << "Dieses System legt keine symbolischen Links an (Wine 8)";
  EntferneBaum(t / "baum");
  EXPECT_FALSE(fs::exists(t / "baum"));
  EXPECT_EQ(test::Lies(t / "draussen" / "bleibt.txt"), "wert");
}

TEST(DateienWindows, OrdnerWeistLinksUndFremdeTrennerAb) {
  test::TempOrdner t;
  fs::create_directories(t / "draussen");
  fs::create_directories(t / "ziel");
  Ordner ordner = Ordner::Oeffne(t / "ziel");
  for (const char* name : {"a:strom", "a\\b", "a/b"})
    EXPECT_EQ(ArtDes([&] { ordner.ErstelleDatei({name}); }), Fehlerart::Argument) << name;
  test::Schreibe(t / "ziel" / "da", "alt");
  EXPECT_EQ(ArtDes([&] { ordner.ErstelleDatei({"da"}); }), Fehlerart::EinAusgabe);
  EXPECT_EQ(test::Lies(t / "ziel" / "da"), "alt");
  if (!MacheOrdnerlink(t / "ziel" / "link", t / "draussen"))
    GTEST_SKIP() << "Dieses System legt keine symbolischen Links an (Wine 8)";
  EXPECT_EQ(ArtDes([&] { ordner.ErstelleDatei({"link", "boese"}); }), Fehlerart::EinAusgabe);
  EXPECT_EQ(ArtDes([&] { ordner.ErstelleOrdner({"link"}); }), Fehlerart::EinAusgabe);
  EXPECT_FALSE(fs::exists(t / "draussen" / "boese"));
}

}  // namespace
}  // namespace velmar::dateien
