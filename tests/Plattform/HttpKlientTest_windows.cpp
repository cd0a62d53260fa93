// HTTPS on Windows: OpenSSL checks the peer everywhere, against the tests' own CA
// when one is given and against the system's certificate store otherwise. Under
// Wine the server is the host's real nginx, which a Windows program can start
// there; on Windows itself there is none, and the test says so.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "Plattform/HttpKlient.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar {
namespace {

class HttpKlientWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto fehlt = test::WirtsprogrammeFehlen()) GTEST_SKIP() << *fehlt;
    test::Schreibe(inhalt / "datei.txt", "über TLS");
    server = std::make_unique<test::Nginx>(inhalt.Pfad());
    mitCa.zeitlimit = ohneCa.zeitlimit = std::chrono::seconds(20);
    mitCa.zertifikate = server->Zertifizierungsstelle();
  }

  std::string Adresse() const { return server->Https("/datei.txt"); }

  test::TempOrdner inhalt;
  std::unique_ptr<test::Nginx> server;
  HttpEinstellungen mitCa;
  HttpEinstellungen ohneCa;
};

TEST_F(HttpKlientWindows, PrueftDenServerMitEigenerOderSystemzertifizierung) {
  std::string daten;
  const auto senke = [&](const char* d, std::size_t n) {
    daten.append(d, n);
    return true;
  };
  const HttpAntwort gut = HttpKlient(mitCa).Hole(Adresse(), senke);
  EXPECT_TRUE(gut.Erfolg()) << gut.beschreibung;
  EXPECT_EQ(daten, "über TLS");

  // The system's store does not know the test CA: refused, nothing read.
  daten.clear();
  const HttpAntwort ohne = HttpKlient(ohneCa).Hole(Adresse(), senke);
  EXPECT_FALSE(ohne.Erfolg());
  EXPECT_NE(ohne.fehler, HttpFehler::Keiner);
  EXPECT_TRUE(daten.empty());
  EXPECT_NE(ohne.beschreibung.find("certificate"), std::string::npos) << ohne.beschreibung;

  // The right CA, the wrong name: refused too.
  HttpEinstellungen falscherName = mitCa;
  falscherName.verbindeZu = {"falsch.example::127.0.0.1:"};
  std::string adresse = Adresse();
  adresse.replace(adresse.find("localhost"), 9, "falsch.example");
  const HttpAntwort fremd = HttpKlient(falscherName).Hole(adresse, senke);
  EXPECT_FALSE(fremd.Erfolg());
  EXPECT_NE(fremd.beschreibung.find("certificate"), std::string::npos) << fremd.beschreibung;
}

// The CA file's name reaches OpenSSL as UTF-8, the form it opens on Windows: a
// user's folder with "ü" in its name still holds a usable CA file.
TEST_F(HttpKlientWindows, CaDateiInEinemOrdnerMitUmlauten) {
  test::TempOrdner ordner;
  HttpEinstellungen einstellungen = mitCa;
  einstellungen.zertifikate = ordner / "Jürgen – 日本" / "ca.pem";
  test::Schreibe(einstellungen.zertifikate, test::Lies(server->Zertifizierungsstelle()));
  std::string daten;
  const HttpAntwort antwort = HttpKlient(einstellungen).Hole(Adresse(), [&](const char* d, std::size_t n) {
    daten.append(d, n);
    return true;
  });
  EXPECT_TRUE(antwort.Erfolg()) << antwort.beschreibung;
  EXPECT_EQ(daten, "über TLS");
}

TEST_F(HttpKlientWindows, GehalteneVerbindungenTragenDieNaechstenAnfragen) {
  HttpVerbindungen verbindungen;
  for (int i = 0; i < 10; ++i) {
    std::string daten;
    const HttpAntwort antwort = HttpKlient::Hole(
        Adresse(),
        [&](const char* d, std::size_t n) {
          daten.append(d, n);
          return true;
        },
        {}, mitCa, verbindungen);
    EXPECT_TRUE(antwort.Erfolg()) << antwort.beschreibung;
    EXPECT_EQ(daten, "über TLS");
  }
  EXPECT_EQ(server->WarteAufAnfragen(10), 10u);
  EXPECT_EQ(server->Verbindungen(), 1u);

  // The connection verified against the test CA serves no request that trusts only
  // the system's store.
  const HttpAntwort ohne =
      HttpKlient::Hole(Adresse(), [](const char*, std::size_t) { return true; }, {}, ohneCa, verbindungen);
  EXPECT_FALSE(ohne.Erfolg());
  EXPECT_NE(ohne.beschreibung.find("certificate"), std::string::npos) << ohne.beschreibung;
}

}  // namespace
}  // namespace velmar
