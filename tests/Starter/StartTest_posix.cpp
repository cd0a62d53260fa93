// The start command through the built launcher where POSIX facilities drive it:
// the signals that cancel a launcher, and a raw HTTP server that stalls a preload.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "Global.Aktualisierung/Namen.h"
#include "Startnutzer.h"
#include "Testhilfe/Rohserver.h"
#include "Testhilfe/Signal.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {
namespace {

TEST_F(Start, AbbruchHaeltDasProduktUndGibtAllesFrei) {
  for (const test::Signal signal : {test::Signal::Beenden, test::Signal::Unterbrechen, test::Signal::Auflegen}) {
    Nutzer nutzer;
    nutzer.Installiere();
    Schreibe(nutzer.Basis() / "protokoll" / "studio.neustart.json", "[]");
    auto lauf = nutzer.Starte({"--starte", "studio"});
    ASSERT_TRUE(WarteBis([&] { return nutzer.Aufrufe().size() == 1; })) << test::Name(signal);
    test::Sende(lauf.Nummer(), signal);
    ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); })) << test::Name(signal);
    EXPECT_EQ(lauf.Exitcode(), 0) << test::Name(signal);
    EXPECT_FALSE(fs::exists(nutzer.Basis() / "protokoll" / "studio.neustart.json"));
    // The product was stopped: it records nothing more and a new launcher takes the lock at once.
    nutzer.Ende(0);
    EXPECT_EQ(nutzer.StarteStudio(), 0) << test::Name(signal);
    EXPECT_EQ(nutzer.Aufrufe().size(), 2u) << test::Name(signal);
    EXPECT_EQ(nutzer.Meldungen().back(), "Velmar Studio 1.0.0.0 installiert in " + nutzer.Ablage().string() + ".");
  }
}

TEST_F(Start, UnfertigesVorladenHaeltDasEndeNurBisZurFristAuf) {
  Nutzer nutzer;
  nutzer.Installiere();
  // A source over http on this machine that offers 2.0.0.0 and then stalls in its package.
  const std::string rid = aktualisierung::Rid::Eigene();
  std::atomic<bool> gestaut{false};
  Rohserver server([&](Rohverbindung& v) {
    const std::string anfrage = v.LiesAnfrage();
    const auto antworte = [&](const std::string& inhalt) {
      v.Sende("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(inhalt.size()) +
              "\r\n\r\n" + inhalt);
    };
    if (anfrage.starts_with("GET /ziel.json ")) {
      antworte(R"({"fassung": "2.0.0.0"})");
    } else if (anfrage.starts_with("GET /fassungen/2.0.0.0/" + rid + ".json ")) {
      antworte(R"({"datei": ")" + rid + R"(.paket", "sha256": ")" + std::string(64, 'a') +
               R"(", "einzeldateien": false})");
    } else if (anfrage.starts_with("GET /fassungen/2.0.0.0/" + rid + ".paket ")) {
      v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\nPK");
      gestaut = true;
      v.Warte(60s);
    } else {
      v.Sende("HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    }
  });
  nutzer.Ende(0);
  const auto anfang = std::chrono::steady_clock::now();
  auto lauf = nutzer.Starte({"--starte", "studio", "--quelle", server.Adresse("/")}, {{"VELMAR_VORLADEFRIST_MS", "300"}});
  ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); }, 20s));
  EXPECT_LT(std::chrono::steady_clock::now() - anfang, 15s);
  EXPECT_EQ(lauf.Exitcode(), 0);
  EXPECT_TRUE(gestaut);
  // No "Vorladen" line: the preload was not done in time, and that is no error.
  for (const auto& meldung : nutzer.Meldungen()) EXPECT_FALSE(meldung.starts_with("Vorladen")) << meldung;
  EXPECT_EQ(nutzer.Zustand()->Aktiv, "1.0.0.0");
  EXPECT_FALSE(fs::exists(nutzer.Ablage() / "fassungen" / "2.0.0.0"));
}

}  // namespace
}  // namespace velmar::test
