// Fetching and switching versions inside the launcher process: byte progress, the
// fetch's answers, the intake lock between launchers, icons and the product lock's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Global.Paketvertrag/Namen.h"
#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"
#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"
#include "Plattform/Einzig.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Produktquelle.h"
#include "Starter/Anzeige/Bytezaehler.h"
#include "Starter/Katalog.h"
#include "Starter/PaketpruefungDesStarters.h"
#include "Starter/Starterbefehle.h"
#include "Ladenfixture.h"
#include "Starterhilfe.h"
#include "Testhilfe/Bereichsdiener.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/Rohserver.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::starter {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Produktquelle;

// The path a request's head asks for ("GET /pfad HTTP/1.1").
std::string Pfad(const std::string& anfrage) { return anfrage.substr(4, anfrage.find(' ', 4) - 4); }

// Answers the request with the file of the folder at its path, or 404.
void DieneAusOrdner(test::Rohverbindung& v, const fs::path& ordner, const std::string& anfrage) {
  const fs::path datei = ordner / Pfad(anfrage).substr(1);
  const bool da = fs::is_regular_file(datei);
  const std::string inhalt = da ? test::Lies(datei) : "";
  v.Sende((da ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") + std::string("Connection: close\r\nContent-Length: ") +
          std::to_string(inhalt.size()) + "\r\n\r\n" + inhalt);
}

// The display of an installation, as far as the fetch talks to it: the steps it got.
// The one display of this system is the Windows task dialog; here the steps are kept.
class Schrittliste : public IStarteranzeige {
 public:
  void Zeige(const std::string&, const fs::path&, std::stop_source&) override {}
  void Report(const Installationsschritt& schritt) override {
    std::lock_guard halt(mutex_);
    schritte_.push_back(schritt);
  }
  bool Fertig(const Installationsangaben&) override { return false; }
  bool Fehler(const std::string&, const std::string&, const fs::path&) override { return false; }
  std::vector<Installationsschritt> Schritte() {
    std::lock_guard halt(mutex_);
    return schritte_;
  }

 private:
  std::mutex mutex_;
  std::vector<Installationsschritt> schritte_;
};

TEST(Bytezaehler, ZaehltAusVielenThreadsOhneVerlust) {
  Schrittliste anzeige;
  Bytezaehler zaehler("Lädt Fassung 1.0.0.0 …", anzeige, 10'000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) zaehler.Report(3);
    });
  for (auto& thread : threads) thread.join();

  EXPECT_EQ(zaehler.Summe(), 24'000);
  const auto schritte = anzeige.Schritte();
  ASSERT_EQ(schritte.size(), 8000u);
  std::set<std::int64_t> fertig;
  for (const auto& schritt : schritte) {
    fertig.insert(schritt.Fertig);
    EXPECT_EQ(schritt.Text, "Lädt Fassung 1.0.0.0 …");
    // Never less than expected, never less than what is done.
    EXPECT_GE(schritt.Gesamt, std::max<std::int64_t>(10'000, schritt.Fertig));
  }
  // Each addition saw its own total.
  EXPECT_EQ(fertig.size(), 8000u);
  EXPECT_EQ(*fertig.rbegin(), 24'000);
}

TEST_F(Laden, EinzeldateienMeldenIhreBytesGegenDieErwarteteGesamtgroesse) {
  const fs::path ordner = tmp_ / "produkt";
  Produktquelle::BaueFassung(ordner, "1.0.0.0", false, 300'000);
  Produktquelle::VeroeffentlicheEinzeln(quelle_, ordner, "1.0.0.0");
  std::int64_t erwartet = 0;
  for (const auto& datei : fs::recursive_directory_iterator(ordner))
    if (datei.is_regular_file()) erwartet += static_cast<std::int64_t>(datei.file_size());

  const Starterteile teile(Umgebung());
  const auto ablage = teile.ablagen.NeueAblage(Studio());
  aktualisierung::OrdnerQuelle quelle(quelle_);
  Schrittliste anzeige;
  EXPECT_EQ(teile.lader.LadenAsync(ablage, quelle, false, {}, &anzeige), Fehlermeldung());

  const auto schritte = anzeige.Schritte();
  ASSERT_GE(schritte.size(), 3u);
  EXPECT_EQ(schritte[0], (Installationsschritt{"Fragt nach der neuesten Fassung …", 0, 0}));
  EXPECT_EQ(schritte[1], (Installationsschritt{"Lädt Fassung 1.0.0.0 …", 0, 0}));
  for (std::size_t i = 2; i < schritte.size(); ++i) {
    EXPECT_EQ(schritte[i].Text, "Lädt Fassung 1.0.0.0 …");
    EXPECT_EQ(schritte[i].Gesamt, erwartet);
  }
  EXPECT_EQ(schritte.back().Fertig, erwartet);
  EXPECT_EQ(ablage.Installiert(), std::vector<std::string>{"1.0.0.0"});
  // Without the switch flag nothing is activated or logged.
  EXPECT_EQ(ablage.LiesStand()->Aktiv, std::nullopt);
  EXPECT_EQ(Meldungen(teile.umgebung), std::vector<std::string>{});
  EXPECT_EQ(Reste(ablage), std::vector<std::string>{});
}

// A source that stops sending in the middle of the package, at every try: the fetch
// says so, keeps the bytes with the validator they came with, and the next fetch
// continues from them and leaves nothing behind; a continued package that does not
// verify goes whole.
TEST_F(Laden, EineStockendeQuelleWirdGemeldetUndDasNaechsteMalFortgesetzt) {
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  std::string paketpfad;
  for (const auto& eintrag : fs::directory_iterator(quelle_ / "fassungen/1.0.0.0"))
    if (eintrag.path().extension() != ".json") paketpfad = "/fassungen/1.0.0.0/" + eintrag.path().filename().string();
  test::Bereichsdiener paket(test::Lies(quelle_ / paketpfad.substr(1)));
  paket.abreissenNach = paket.datei.size() / 8;
  paket.abreissend = 2;
  paket.stocken = true;
  // The small files from the folder, the package from the scripted server.
  test::Rohserver server([&](test::Rohverbindung& v) {
    const std::string anfrage = v.LiesAnfrage();
    if (Pfad(anfrage) == paketpfad) return paket.Antworte(v, anfrage);
    DieneAusOrdner(v, quelle_, anfrage);
  });
  Starterumgebung umgebung = Umgebung();
  // One further try per fetch; a stall limit well above a busy machine's pauses.
  umgebung.Quellfristen = {.Abfrage = 30s, .Stillstand = 300ms, .Versuche = 1, .Pause = 1ms};
  const Starterteile teile(umgebung);
  teile.quellwahl.MerkeQuelle("studio", server.Adresse("/"));
  const auto ablage = teile.ablagen.NeueAblage(Studio());

  EXPECT_EQ(teile.lader.LadenAsync(ablage, *teile.quellwahl.Quelle(Studio()), true, {}, nullptr), "Die Quelle antwortet nicht mehr.");
  std::vector<std::string> reste = Reste(ablage);
  std::sort(reste.begin(), reste.end());
  EXPECT_EQ(reste, (std::vector<std::string>{"laden-1.0.0.0.merkmal", "laden-1.0.0.0.paket"}));
  EXPECT_EQ(ablage.Installiert(), std::vector<std::string>{});

  // The next fetch asks for the rest after exactly the bytes kept: two pieces of an
  // eighth each were sent, and a busy machine may have taken the stall for one a
  // little earlier.
  const std::uintmax_t behalten = fs::file_size(ablage.Ort() / "laden-1.0.0.0.paket");
  EXPECT_GT(behalten, 0u);
  EXPECT_LE(behalten, 2 * (paket.datei.size() / 8));
  const std::string fortsetzung = "Range: bytes=" + std::to_string(behalten) + "-";
  {
    // Kept bytes that changed meanwhile: the continued package fails its checksum and
    // goes whole; the fetch after it starts from zero.
    std::string kaputt = test::Lies(ablage.Ort() / "laden-1.0.0.0.paket");
    kaputt[kaputt.size() / 2] ^= 0x01;
    test::Schreibe(ablage.Ort() / "laden-1.0.0.0.paket", kaputt);
    EXPECT_EQ(teile.lader.LadenAsync(ablage, *teile.quellwahl.Quelle(Studio()), true, {}, nullptr),
              "Paket 1.0.0.0: Prüfsumme stimmt nicht.");
    EXPECT_EQ(Reste(ablage), std::vector<std::string>{});
    EXPECT_EQ(ablage.Installiert(), std::vector<std::string>{});
    ASSERT_EQ(paket.Anfragen().size(), 3u);
    EXPECT_NE(paket.Anfragen().back().find(fortsetzung), std::string::npos) << paket.Anfragen().back();
  }
  // Broken once more, and continued by the next command.
  paket.abreissend = 5;
  EXPECT_EQ(teile.lader.LadenAsync(ablage, *teile.quellwahl.Quelle(Studio()), true, {}, nullptr), "Die Quelle antwortet nicht mehr.");
  const std::string weiter =
      "Range: bytes=" + std::to_string(fs::file_size(ablage.Ort() / "laden-1.0.0.0.paket")) + "-";
  EXPECT_EQ(teile.lader.LadenAsync(ablage, *teile.quellwahl.Quelle(Studio()), true, {}, nullptr), Fehlermeldung());
  EXPECT_EQ(ablage.LiesStand()->Aktiv, "1.0.0.0");
  EXPECT_EQ(Reste(ablage), std::vector<std::string>{});
  const std::vector<std::string> anfragen = paket.Anfragen();
  ASSERT_EQ(anfragen.size(), 6u);
  EXPECT_EQ(anfragen[3].find("Range:"), std::string::npos) << anfragen[3];
  EXPECT_NE(anfragen.back().find(weiter), std::string::npos) << anfragen.back();
}

// File by file: a source that stops sending a file at every try ends the intake
// with that cause, and nothing of the version stays.
TEST_F(Laden, EineStockendeQuelleImEinzeldateienmodus) {
  const fs::path ordner = tmp_ / "produkt";
  Produktquelle::BaueFassung(ordner, "1.0.0.0", false, 300'000);
  Produktquelle::VeroeffentlicheEinzeln(quelle_, ordner, "1.0.0.0");
  test::Rohserver server([&](test::Rohverbindung& v) {
    const std::string anfrage = v.LiesAnfrage();
    const fs::path datei = quelle_ / Pfad(anfrage).substr(1);
    if (!Pfad(anfrage).starts_with("/dateien/") || !fs::is_regular_file(datei)) return DieneAusOrdner(v, quelle_, anfrage);
    // A little of the file, then silence until the client gives up on it. (Little:
    // a client that gave up while its connection waited must not make the send wait.)
    const std::string inhalt = test::Lies(datei);
    v.Sende("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: " + std::to_string(inhalt.size()) + "\r\n\r\n" +
            inhalt.substr(0, std::min<std::size_t>(inhalt.size() / 2, 1000)));
    v.WarteAufSchluss();
  });
  Starterumgebung umgebung = Umgebung();
  umgebung.Quellfristen = {.Abfrage = 30s, .Stillstand = 100ms, .Versuche = 1, .Pause = 1ms};
  const Starterteile teile(umgebung);
  teile.quellwahl.MerkeQuelle("studio", server.Adresse("/"));
  const auto ablage = teile.ablagen.NeueAblage(Studio());
  EXPECT_EQ(teile.lader.LadenAsync(ablage, *teile.quellwahl.Quelle(Studio()), true, {}, nullptr),
            "Fassung 1.0.0.0: Die Quelle antwortet nicht mehr.");
  EXPECT_EQ(ablage.Installiert(), std::vector<std::string>{});
  EXPECT_EQ(Reste(ablage), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(ablage.Fassungsordner("1.0.0.0.teil")));
}

// A whole package: over HTTP its bytes against the length the server names
// (Content-Length), then its check and unpacking as a step of their own; a folder
// source's package is read where it lies, so there is only that step.
TEST_F(Laden, GanzesPaketZeigtSeineBytesUndDasEntpacken) {
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true, false, 300'000);
  const auto paket = static_cast<std::int64_t>(
      fs::file_size(quelle_ / "fassungen" / "1.0.0.0" / (aktualisierung::Rid::Eigene() + ".paket")));
  const test::Nginx server(quelle_);
  for (const bool ueberHttp : {false, true}) {
    SCOPED_TRACE(ueberHttp ? "HTTP" : "Ordner");
    Starterumgebung umgebung = Umgebung();
    umgebung.Basis = basis_ / (ueberHttp ? "http" : "ordner");
    const Starterteile teile(umgebung);
    const auto ablage = teile.ablagen.NeueAblage(Studio());
    std::unique_ptr<aktualisierung::IQuelle> quelle;
    if (ueberHttp)
      quelle = std::make_unique<aktualisierung::HttpsQuelle>(server.Http("/"));
    else
      quelle = std::make_unique<aktualisierung::OrdnerQuelle>(quelle_);
    Schrittliste anzeige;
    ASSERT_EQ(teile.lader.LadenAsync(ablage, *quelle, false, {}, &anzeige), Fehlermeldung());

    const auto schritte = anzeige.Schritte();
    ASSERT_GE(schritte.size(), 3u);
    EXPECT_EQ(schritte[0], (Installationsschritt{"Fragt nach der neuesten Fassung …", 0, 0}));
    EXPECT_EQ(schritte[1], (Installationsschritt{"Lädt Fassung 1.0.0.0 …", 0, 0}));
    EXPECT_EQ(schritte.back(), (Installationsschritt{"Entpackt Fassung 1.0.0.0 …", 0, 0}));
    const std::vector<Installationsschritt> bytes(schritte.begin() + 2, schritte.end() - 1);
    if (!ueberHttp) {
      EXPECT_TRUE(bytes.empty());
    } else {
      // Byte steps while the package comes, not only at its end.
      ASSERT_GE(bytes.size(), 2u);
      std::int64_t vorher = 0;
      for (const auto& schritt : bytes) {
        EXPECT_EQ(schritt.Text, "Lädt Fassung 1.0.0.0 …");
        EXPECT_EQ(schritt.Gesamt, paket) << "die Länge von Anfang an";
        EXPECT_GE(schritt.Fertig, vorher);
        vorher = schritt.Fertig;
      }
      EXPECT_EQ(bytes.back(), (Installationsschritt{"Lädt Fassung 1.0.0.0 …", paket, paket}));
    }
    EXPECT_EQ(ablage.Installiert(), std::vector<std::string>{"1.0.0.0"});
  }
}

TEST_F(Laden, AntwortenDerQuelleUndUmschaltenOhneZweitesHerunterladen) {
  const Starterteile teile(Umgebung());
  const auto ablage = teile.ablagen.NeueAblage(Studio());
  const std::string rid = aktualisierung::Rid::Eigene();
  aktualisierung::OrdnerQuelle fehlt(tmp_ / "fehlt");
  EXPECT_EQ(teile.lader.LadenAsync(ablage, fehlt, true, {}, nullptr),
            "Die Quelle ist nicht erreichbar: „" + dateien::Utf8(tmp_ / "fehlt") + "“: kein Ordner.");
  aktualisierung::OrdnerQuelle quelle(quelle_);
  EXPECT_EQ(teile.lader.LadenAsync(ablage, quelle, true, {}, nullptr), "Die Quelle nennt keine Fassung für " + rid + ".");
  EXPECT_FALSE(fs::exists(ablage.Ort()));

  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  EXPECT_EQ(teile.lader.LadenAsync(ablage, quelle, true, {}, nullptr), Fehlermeldung());
  EXPECT_EQ(ablage.LiesStand()->Aktiv, "1.0.0.0");
  EXPECT_EQ(Meldungen(teile.umgebung), std::vector<std::string>{"studio: – → 1.0.0.0 (Probe)."});

  // In the store already: the package is not fetched again (it is gone from the
  // source), and the switch happens at once.
  Produktquelle::Veroeffentliche(quelle_, "2.0.0.0", true);
  ASSERT_EQ(teile.lader.LadenAsync(ablage, quelle, false, {}, nullptr), Fehlermeldung());
  fs::remove_all(quelle_ / "fassungen" / "2.0.0.0" / (rid + ".paket"));
  EXPECT_EQ(teile.lader.LadenAsync(ablage, quelle, true, {}, nullptr), Fehlermeldung());
  const auto stand = ablage.LiesStand();
  EXPECT_EQ(stand->Aktiv, "2.0.0.0");
  EXPECT_EQ(stand->Vorher, "1.0.0.0");
  EXPECT_EQ(Meldungen(teile.umgebung).back(), "studio: 1.0.0.0 → 2.0.0.0 (Probe).");
  // The active version is the target: nothing more to do.
  EXPECT_EQ(teile.lader.LadenAsync(ablage, quelle, true, {}, nullptr), Fehlermeldung());
  EXPECT_EQ(Meldungen(teile.umgebung).size(), 2u);
}

TEST_F(Laden, SymbolNachDerReihenfolgeDerEndungen) {
  struct Fall {
    std::string rid;
    std::vector<std::string> endungen;
  };
  for (const Fall& fall : std::vector<Fall>{{"win-x64", {".ico"}},
                                            {"win-arm64", {".ico"}},
                                            {"osx-arm64", {".icns"}},
                                            {"linux-x64", {".png", ".svg"}},
                                            {"linux-arm64", {".png", ".svg"}}}) {
    auto umgebung = Umgebung();
    umgebung.Rid = fall.rid;
    EXPECT_EQ(Produktsymbole(umgebung).Endungen(), fall.endungen) << fall.rid;
  }
  auto umgebung = Umgebung();
  umgebung.Rid = "linux-x64";
  const Starterteile teile(umgebung);
  const fs::path ziel = umgebung.Basis / "symbole";
  const fs::path beide = tmp_ / "beide", svg = tmp_ / "svg", keins = tmp_ / "keins";
  test::Schreibe(beide / "symbole" / "studio.png", "png");
  test::Schreibe(beide / "symbole" / "studio.svg", "svg");
  test::Schreibe(svg / "symbole" / "studio.svg", "nur svg");
  test::Schreibe(keins / "symbole" / "andere.png", "fremd");

  teile.symbole.SymbolUebernehmen("studio", keins);
  EXPECT_FALSE(fs::exists(ziel));
  teile.symbole.SymbolUebernehmen("studio", beide);
  EXPECT_EQ(test::Lies(ziel / "studio.png"), "png");
  EXPECT_FALSE(fs::exists(ziel / "studio.svg"));
  teile.symbole.SymbolUebernehmen("studio", svg);
  EXPECT_EQ(test::Lies(ziel / "studio.svg"), "nur svg");
  // The icon is replaced by a whole new file, never rewritten in place (a second name
  // of the old file keeps the old bytes), over what a killed take-over left beside it.
  test::Schreibe(beide / "symbole" / "studio.png", "neu");
  fs::create_hard_link(ziel / "studio.png", tmp_ / "altes.png");
  const fs::path rest = ziel / ("studio.png.neu-" + std::to_string(test::BeendeterProzess()) + "-00c0ffee");
  test::Schreibe(rest, "vom abgebrochenen Lauf");
  teile.symbole.SymbolUebernehmen("studio", beide);
  EXPECT_EQ(test::Lies(ziel / "studio.png"), "neu");
  EXPECT_EQ(test::Lies(tmp_ / "altes.png"), "png");
  EXPECT_FALSE(fs::exists(rest));
}

TEST_F(Laden, LiesKleinNurBisZurGrenze) {
  test::Schreibe(tmp_ / "genau", std::string(262'144, 'a'));
  test::Schreibe(tmp_ / "zuviel", std::string(262'145, 'a'));
  EXPECT_EQ(Startaufsicht::LiesKlein(tmp_ / "genau"), std::string(262'144, 'a'));
  EXPECT_EQ(Startaufsicht::LiesKlein(tmp_ / "zuviel"), std::nullopt);
  EXPECT_EQ(Startaufsicht::LiesKlein(tmp_ / "fehlt"), std::nullopt);
  EXPECT_EQ(Startaufsicht::LiesKlein(tmp_.Pfad()), std::nullopt);
}

TEST_F(Laden, AbgebrochenerErsterStartEndetMitEinsUndGibtDieSperreFrei) {
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  Starterbefehle befehle(Umgebung());
  const Starterteile teile(Umgebung());
  std::stop_source abbruch;
  abbruch.request_stop();
  // The installation it needs first was cancelled: nothing was started, so the start failed.
  EXPECT_EQ(befehle.StarteAsync("studio", {}, dateien::Utf8(quelle_), abbruch.get_token()), 1);
  EXPECT_TRUE(Einzig::Versuche(teile.sperren.Sperrordner(), teile.sperren.Sperre("studio")));
  // Cancelled before the preload began: it did not run.
  EXPECT_EQ(teile.ablagen.NeueAblage(Studio()).Installiert(), std::vector<std::string>{});
}

TEST_F(Laden, EinProgrammDasNichtStartetWirdAlsSolchesGemeldet) {
  // A bounded number of tries as for crashes, then the system's reason, not a crash code.
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  auto umgebung = Umgebung();
  umgebung.Takt = std::chrono::milliseconds(10);
  umgebung.Neustartabstand = std::chrono::milliseconds(20);
  Starterbefehle befehle(umgebung);
  const Starterteile teile(umgebung);
  const auto ablage = teile.ablagen.NeueAblage(Studio());
  aktualisierung::OrdnerQuelle quelle(quelle_);
  ASSERT_EQ(teile.lader.LadenAsync(ablage, quelle, true, {}, nullptr), Fehlermeldung());
  ablage.SchreibeStand(aktualisierung::Stand::Neu({.Aktiv = "1.0.0.0"}));
  test::Schreibe(*ablage.Startprogramm("1.0.0.0"), "kein Programm\n");
  fs::permissions(*ablage.Startprogramm("1.0.0.0"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(befehle.StarteAsync("studio", {}, std::nullopt, {}), 1);
  const auto meldungen = Meldungen(befehle.Umgebung());
  const auto meldung = std::find_if(meldungen.begin(), meldungen.end(),
                                    [](const std::string& m) { return m.starts_with("Velmar Studio "); });
  ASSERT_NE(meldung, meldungen.end());
  EXPECT_TRUE(meldung->starts_with("Velmar Studio startet nicht: ")) << *meldung;
  EXPECT_NE(meldung->find(dateien::Utf8(*ablage.Startprogramm("1.0.0.0"))), std::string::npos) << *meldung;
  for (const auto& m : meldungen) EXPECT_EQ(m.find("stürzt"), std::string::npos) << m;
}

TEST_F(Laden, ZweitesFensterDasNichtStartetIstEinFehler) {
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  Starterbefehle befehle(Umgebung());
  const Starterteile teile(Umgebung());
  const auto ablage = teile.ablagen.NeueAblage(Studio());
  aktualisierung::OrdnerQuelle quelle(quelle_);
  ASSERT_EQ(teile.lader.LadenAsync(ablage, quelle, true, {}, nullptr), Fehlermeldung());
  // Another launcher supervises; the main program is no program any more: text
  // without execute bits (POSIX), or text that no system loads as a program (Windows).
  const auto einzig = Einzig::Versuche(teile.sperren.Sperrordner(), teile.sperren.Sperre("studio"));
  ASSERT_TRUE(einzig);
  test::Schreibe(*ablage.Startprogramm("1.0.0.0"), "kein Programm\n");
  fs::permissions(*ablage.Startprogramm("1.0.0.0"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(befehle.StarteAsync("studio", {"x.sln"}, std::nullopt, {}), 1);
  EXPECT_EQ(Meldungen(befehle.Umgebung()).back(), "Velmar Studio läuft schon; ein zweites Fenster liess sich nicht starten.");
  // Without arguments nothing is started, so nothing can fail.
  EXPECT_EQ(befehle.StarteAsync("studio", {}, std::nullopt, {}), 0);
  EXPECT_EQ(Meldungen(befehle.Umgebung()).back(), "Velmar Studio läuft schon.");
}

TEST_F(Laden, EinProduktDasSichSchliesstWirdNieNeuGestartet) {
  Produktquelle::Veroeffentliche(quelle_, "1.0.0.0", true);
  auto umgebung = Umgebung();
  // The tightest pace: a round right after each look, restarts allowed at once.
  umgebung.Takt = Dauer::zero();
  umgebung.Neustartabstand = Dauer::zero();
  const Starterteile teile(umgebung);
  const auto ablage = teile.ablagen.NeueAblage(Studio());
  aktualisierung::OrdnerQuelle quelle(quelle_);
  ASSERT_EQ(teile.lader.LadenAsync(ablage, quelle, true, {}, nullptr), Fehlermeldung());

  const fs::path aufrufe = tmp_ / "aufrufe", ende = tmp_ / "ende";
  test::Umgebungsvariable a("STUDIO_AUFRUFE", dateien::Utf8(aufrufe));
  test::Umgebungsvariable e("STUDIO_ENDE", dateien::Utf8(ende));
  for (const int code : {0, 75}) {
    for (int runde = 0; runde < 10; ++runde) {
      fs::remove(aufrufe);
      test::Schreibe(ende, std::to_string(code));
      // A product started again would wait for an end order that never comes: the
      // watchdog then cancels the run, which ends it with 0 and two calls.
      std::stop_source wache;
      std::jthread wachhund([&wache](std::stop_token fertig) {
        std::mutex mutex;
        std::condition_variable_any nie;
        std::unique_lock sperre(mutex);
        if (!nie.wait_for(sperre, fertig, 20s, [] { return false; }) && !fertig.stop_requested()) wache.request_stop();
      });
      EXPECT_EQ(teile.aufsicht.LaufAsync(Studio(), ablage, quelle, {}, tmp_ / "neustart.json", wache.get_token()), code);
      EXPECT_EQ(Produktquelle::Aufrufe(aufrufe).size(), 1u) << code << " " << runde;
    }
  }
}

}  // namespace
}  // namespace velmar::starter
