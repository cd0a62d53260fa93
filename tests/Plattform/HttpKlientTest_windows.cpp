// HTTPS on Windows: OpenSSL checks the peer everywhere, against the tests' own CA
// when one is given and against the system's certificate store otherwise. Under
// Wine the server is the host's real nginx, which a Windows program can start
// there; on Windows itself there is none, and the test says so.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Plattform/HttpKlient.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar {
namespace {

TEST(HttpKlientWindows, PrueftDenServerMitEigenerOderSystemzertifizierung) {
  if (auto fehlt = test::WirtsprogrammeFehlen()) GTEST_SKIP() << *fehlt;
  test::TempOrdner inhalt;
  test::Schreibe(inhalt / "datei.txt", "über TLS");
  test::Nginx server(inhalt.Pfad());

  HttpEinstellungen mitCa;
  mitCa.zeitlimit = std::chrono::seconds(20);
  mitCa.zertifikate = server.Zertifizierungsstelle();
  std::string daten;
  const auto senke = [&](const char* d, std::size_t n) {
    daten.append(d, n);
    return true;
  };
  const HttpAntwort gut = HttpKlient(mitCa).Hole(server.Https("/datei.txt"), senke);
  EXPECT_TRUE(gut.Erfolg()) << gut.beschreibung;
  EXPECT_EQ(daten, "über TLS");

  // The system's store does not know the test CA: refused, nothing read.
  daten.clear();
  HttpEinstellungen ohneCa;
  ohneCa.zeitlimit = std::chrono::seconds(20);
  const HttpAntwort ohne = HttpKlient(ohneCa).Hole(server.Https("/datei.txt"), senke);
  EXPECT_FALSE(ohne.Erfolg());
  EXPECT_NE(ohne.fehler, HttpFehler::Keiner);
  EXPECT_TRUE(daten.empty());
  EXPECT_NE(ohne.beschreibung.find("certificate"), std::string::npos) << ohne.beschreibung;

  // The right CA, the wrong name: refused too.
  HttpEinstellungen falscherName = mitCa;
  falscherName.verbindeZu = {"falsch.example::127.0.0.1:"};
  std::string adresse = server.Https("/datei.txt");
  adresse.replace(adresse.find("localhost"), 9, "falsch.example");
  const HttpAntwort fremd = HttpKlient(falscherName).Hole(adresse, senke);
  EXPECT_FALSE(fremd.Erfolg());
  EXPECT_NE(fremd.beschreibung.find("certificate"), std::string::npos) << fremd.beschreibung;
}

}  // namespace
}  // namespace velmar
