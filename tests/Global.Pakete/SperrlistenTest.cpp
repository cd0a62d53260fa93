/*
 * Tests the service that finds out whether a certificate is revoked by fetching its issuer's list
 * over the network and keeping it for later. The fixture writes signed lists into a folder that a
 * local Nginx serves, names their addresses in end certificates, and gives the service a clock the
 * test can move. Many tests also count the requests the server saw, which tells a cached list from
 * a fetched one. The last test uses a CA run with openssl.
 */
#include "Global.Pakete/Sperrlisten.h"

#include "Global.Pakete/Sperrliste.h"

#include <gtest/gtest.h>

#include "Global.Zertifikate/Sperrlistenbauer.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/Rohserver.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::pakete {
namespace {

using namespace std::chrono_literals;
using zertifikate::Ausweis;
using zertifikate::Sperrlistenbauer;
using zertifikate::Zertifikatsbauer;

constexpr Dauer kZeitlimit = std::chrono::seconds(10);

// andere bears the same name as stelle but has another key, so a list can fit by name and fail by
// signature. wurzel has to stay first because it signs the others.
struct Pki {
  Ausweis wurzel = Zertifikatsbauer::Wurzel("Listen-Root").Baue();
  Ausweis stelle = Zertifikatsbauer::Zwischenstelle("Listen-CA").Baue(wurzel);
  Ausweis andere = Zertifikatsbauer::Zwischenstelle("Listen-CA")
                       .MitSchluessel(Zertifikatsbauer::NeuerEcSchluessel())
                       .Baue(wurzel);
  zertifikate::Schluessel endschluessel = Zertifikatsbauer::NeuerEcSchluessel();
};

// A client that trusts the test server's CA.
std::shared_ptr<const HttpKlient> KlientFuer(const test::Nginx& server) {
  HttpEinstellungen e;
  e.zertifikate = server.Zertifizierungsstelle();
  return std::make_shared<const HttpKlient>(e);
}

const Pki& Schluessel() {
  static const Pki pki;
  return pki;
}

// An end certificate of the test CA naming these list addresses.
Ausweis Ende(std::initializer_list<std::string> adressen, const Ausweis& stelle = Schluessel().stelle) {
  auto bauer = Zertifikatsbauer::Codesignatur("Velmar GmbH").MitSchluessel(Schluessel().endschluessel);
  for (const auto& a : adressen) bauer.Sperrlistenadresse(a);
  return bauer.Baue(stelle);
}

// The order of the members matters: server_ serves the folder of ordner_, and dienst_ takes its
// client from server_. The clock handed to dienst_ reads jetzt_ at each call, so a test moves time
// by assigning to jetzt_.
class SperrlistenTest : public ::testing::Test {
 protected:
  SperrlistenTest()
      : server_(ordner_.Pfad()),
        dienst_(KlientFuer(server_), [this] { return jetzt_; }) {}

  void Lege(const std::string& name, const Sperrlistenbauer& bauer) {
    test::Schreibe(ordner_ / name, bauer.Baue(Schluessel().stelle));
  }
  // thisUpdate an hour ago; nextUpdate as given.
  Sperrlistenbauer Liste(std::optional<Dauer> naechsteIn = Dauer(72h)) const {
    Sperrlistenbauer bauer;
    bauer.DieseAktualisierung(start_ - Dauer(1h));
    // Counted from start_ and not from jetzt_, so moving the clock does not shift the dates in a
    // list.
    bauer.NaechsteAktualisierung(naechsteIn ? std::optional(start_ + *naechsteIn) : std::nullopt);
    return bauer;
  }
  Sperrstand Pruefe(const Ausweis& ende, const Ausweis& stelle = Schluessel().stelle) {
    return dienst_.Pruefe(ende.zertifikat.get(), stelle.zertifikat.get(), kZeitlimit);
  }

  test::TempOrdner ordner_;
  test::Nginx server_;
  const Zeitpunkt start_ = Zeitpunkt::JetztUtc();
  Zeitpunkt jetzt_ = start_;
  Sperrlisten dienst_;
};

TEST_F(SperrlistenTest, OhneWebadresseKeinVerkehr) {
  EXPECT_EQ(Pruefe(Ende({})), Sperrstand::Unbekannt);
  // The address points at the test server's own port, so a request sent in spite of the scheme
  // would be counted.
  EXPECT_EQ(Pruefe(Ende({"ldap://127.0.0.1:" + std::to_string(server_.HttpPort()) + "/cn=CA"})),
            Sperrstand::Unbekannt);
  EXPECT_EQ(server_.Anfragen(), 0u);
}

TEST_F(SperrlistenTest, ErsteBrauchbareListeAntwortet) {
  Lege("gut.crl", Liste());
  test::Schreibe(ordner_ / "kaputt.crl", "keine Liste");
  const std::string gross = "HTTP://127.0.0.1:" + std::to_string(server_.HttpPort()) + "/gut.crl";
  // Asked in turn: a missing file, then one that is no list, then the good one, which makes three
  // requests. Only the good list is cached.
  EXPECT_EQ(Pruefe(Ende({server_.Http("/fehlt.crl"), server_.Http("/kaputt.crl"), gross})), Sperrstand::Gut);
  EXPECT_EQ(server_.WarteAufAnfragen(3), 3u);
  EXPECT_EQ(server_.Anfragen("/gut.crl"), 1u);
  EXPECT_EQ(dienst_.Zwischengespeichert(), 1u);

  // The certificate is made first because the list has to name it. The second check is answered
  // from the cache, so a revoked answer does not cause another request either.
  auto ende = Ende({server_.Https("/gesperrt.crl")});
  Lege("gesperrt.crl", Liste().Gesperrt(ende.zertifikat));
  EXPECT_EQ(Pruefe(ende), Sperrstand::Gesperrt);
  EXPECT_EQ(Pruefe(ende), Sperrstand::Gesperrt);
  EXPECT_EQ(server_.WarteAufAnfragen(1, "/gesperrt.crl"), 1u);
}

TEST_F(SperrlistenTest, LebensdauerImZwischenspeicher) {
  struct Fall {
    const char* name;
    std::optional<Dauer> naechste;
    Dauer nochGueltig;  // no request then
    Dauer abgelaufen;   // fetched again then
    Sperrstand dann;
  };
  // A list is kept until its nextUpdate, but at most 24 hours, and for one hour if it names none.
  // Each limit is tried one second before and one second after. In the last case the file fetched
  // again is the same, and its nextUpdate has passed by a second, hence Unbekannt.
  const Fall faelle[] = {
      {"nextUpdate in 3 Tagen: 24 Stunden", Dauer(72h), Dauer(24h - 1s), Dauer(24h + 1s), Sperrstand::Gut},
      {"ohne nextUpdate: 1 Stunde", std::nullopt, Dauer(1h - 1s), Dauer(1h + 1s), Sperrstand::Gut},
      {"nextUpdate in 2 Stunden", Dauer(2h), Dauer(2h - 1s), Dauer(2h + 1s), Sperrstand::Unbekannt},
  };
  int nummer = 0;
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const std::string name = "/l" + std::to_string(++nummer) + ".crl";
    Lege(name.substr(1), Liste(fall.naechste));
    auto ende = Ende({server_.Http(name)});
    jetzt_ = start_;
    EXPECT_EQ(Pruefe(ende), Sperrstand::Gut);
    jetzt_ = start_ + fall.nochGueltig;
    EXPECT_EQ(Pruefe(ende), Sperrstand::Gut);
    EXPECT_EQ(server_.WarteAufAnfragen(1, name), 1u);
    jetzt_ = start_ + fall.abgelaufen;
    EXPECT_EQ(Pruefe(ende), fall.dann);
    EXPECT_EQ(server_.WarteAufAnfragen(2, name), 2u);
  }
  // The outdated list was dropped from the cache, the others stay.
  EXPECT_EQ(dienst_.Zwischengespeichert(), 2u);
}

// Two certificates, one request: the cache goes by the list's address, not by the certificate.
TEST_F(SperrlistenTest, EineListeFuerAlleMitDerselbenAdresse) {
  Lege("l.crl", Liste());
  EXPECT_EQ(Pruefe(Ende({server_.Http("/l.crl")})), Sperrstand::Gut);
  EXPECT_EQ(Pruefe(Ende({server_.Http("/l.crl")})), Sperrstand::Gut);
  EXPECT_EQ(server_.WarteAufAnfragen(1), 1u);

  // A cached list is checked afresh: for a certificate of another issuer of the
  // same name it does not fit, and it is dropped without a request.
  EXPECT_EQ(Pruefe(Ende({server_.Http("/l.crl")}, Schluessel().andere), Schluessel().andere), Sperrstand::Unbekannt);
  EXPECT_EQ(dienst_.Zwischengespeichert(), 0u);
  EXPECT_EQ(server_.Anfragen(), 1u);
}

TEST_F(SperrlistenTest, HoechstensVierundsechzigEintraege) {
  Lege("l.crl", Liste());
  auto bauer = Zertifikatsbauer::Codesignatur("Velmar GmbH").MitSchluessel(Schluessel().endschluessel);
  for (int i = 1; i <= 65; ++i) {
    // Copying bauer gives each certificate just one address; added to the same builder they would
    // pile up. The query makes each address new to the cache although the file is the same.
    auto ende = Zertifikatsbauer(bauer).Sperrlistenadresse(server_.Http("/l.crl?" + std::to_string(i)))
                    .Baue(Schluessel().stelle);
    EXPECT_EQ(Pruefe(ende), Sperrstand::Gut);
    // A full cache is emptied rather than losing a single entry: round 64 leaves 64, round 65
    // leaves 1.
    EXPECT_EQ(dienst_.Zwischengespeichert(), i <= 64 ? static_cast<std::size_t>(i) : 1u);
  }
}

TEST_F(SperrlistenTest, GroessenGrenze) {
  Lege("gut.crl", Liste());
  test::Schreibe(ordner_ / "genau.crl", std::string(Sperrliste::HoechsteGroesse, '\x30'));
  test::Schreibe(ordner_ / "gross.crl", std::string(Sperrliste::HoechsteGroesse + 1, '\x30'));
  // Hole judges the size, not the content: a body of exactly HoechsteGroesse bytes is returned
  // although it is no list, and one byte more gives no value.
  auto genau = dienst_.Hole(server_.Http("/genau.crl"), kZeitlimit);
  ASSERT_TRUE(genau);
  EXPECT_EQ(genau->size(), Sperrliste::HoechsteGroesse);
  EXPECT_FALSE(dienst_.Hole(server_.Http("/gross.crl"), kZeitlimit));
  EXPECT_EQ(Pruefe(Ende({server_.Http("/gross.crl"), server_.Http("/gut.crl")})), Sperrstand::Gut);

  // Without a declared length the body is cut off while reading.
  test::Rohserver ohneLaenge([](test::Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    const std::string stueck(1 << 20, '\x30');
    // Sends up to 17 pieces of 1 MiB and stops early once Sende fails. HoechsteGroesse has to stay
    // below 17 MiB for the limit to be reached.
    for (int i = 0; i < 17 && v.Sende(stueck); ++i) {
    }
  });
  EXPECT_FALSE(dienst_.Hole(ohneLaenge.Adresse("/l.crl"), kZeitlimit));
}

// A redirect may lead from http to http or https, but not from https to http and not to ftp.
TEST_F(SperrlistenTest, NurHttpUndHttpsAuchBeiUmleitungen) {
  Lege("l.crl", Liste());
  test::Nginx umleitend(ordner_.Pfad(),
                        "location = /nach-http { return 302 http://127.0.0.1:{http}/l.crl; }\n"
                        "location = /nach-https { return 302 https://localhost:{https}/l.crl; }\n"
                        "location = /nach-ftp { return 302 ftp://127.0.0.1/l.crl; }\n");
  Sperrlisten dienst(KlientFuer(umleitend));
  auto pruefe = [&](const std::string& adresse) {
    // The temporary certificate lives until the end of this statement, so its pointer is valid
    // throughout the check.
    return dienst.Pruefe(Ende({adresse}).zertifikat.get(), Schluessel().stelle.zertifikat.get(), kZeitlimit);
  };
  EXPECT_EQ(pruefe(umleitend.Https("/nach-http")), Sperrstand::Unbekannt);
  EXPECT_EQ(pruefe(umleitend.Http("/nach-ftp")), Sperrstand::Unbekannt);
  // Has to come before the permitted redirects, which do fetch /l.crl from this server.
  EXPECT_EQ(umleitend.Anfragen("/l.crl"), 0u);
  EXPECT_EQ(pruefe(umleitend.Http("/nach-https")), Sperrstand::Gut);
  // The query makes this a new address. The list fetched through the permitted redirect just
  // before does not make up for the refused one.
  EXPECT_EQ(pruefe(umleitend.Https("/nach-http") + "?neu"), Sperrstand::Unbekannt);
  EXPECT_EQ(pruefe(umleitend.Http("/nach-http")), Sperrstand::Gut);
}

TEST_F(SperrlistenTest, ZeitlimitJeAdresse) {
  Lege("l.crl", Liste());
  test::Rohserver stockt([](test::Rohverbindung& v) {
    v.LiesAnfrage();
    // One of the 1000 announced bytes arrives, so the limit of 100 ms has to cover reading the
    // body too. The second address gets a limit of its own and still answers.
    v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n0");
    v.Warte(60s);
  });
  auto ende = Ende({stockt.Adresse("/l.crl"), server_.Http("/l.crl")});
  EXPECT_EQ(dienst_.Pruefe(ende.zertifikat.get(), Schluessel().stelle.zertifikat.get(), Dauer(100ms)),
            Sperrstand::Gut);
  EXPECT_FALSE(dienst_.Hole(stockt.Adresse("/l.crl"), Dauer(100ms)));
}

TEST_F(SperrlistenTest, AbbruchUndFehlendeArgumente) {
  Lege("l.crl", Liste());
  auto ende = Ende({server_.Http("/l.crl")});
  std::stop_source stop;
  stop.request_stop();
  // A stop requested before the call raises Fehler with Abbruch instead of counting as a failed
  // address and giving Unbekannt. EXPECT_THROW alone would not show the kind.
  try {
    dienst_.Pruefe(ende.zertifikat.get(), Schluessel().stelle.zertifikat.get(), kZeitlimit, stop.get_token());
    ADD_FAILURE() << "not cancelled";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Abbruch);
  }
  EXPECT_THROW(Sperrlisten(nullptr), Fehler);
  EXPECT_THROW(dienst_.Pruefe(nullptr, Schluessel().stelle.zertifikat.get(), kZeitlimit), Fehler);
  EXPECT_THROW(dienst_.Pruefe(ende.zertifikat.get(), nullptr, kZeitlimit), Fehler);
}

TEST_F(SperrlistenTest, GemeinsamerDienst) {
  Lege("l.crl", Liste());
  // One object for the whole program, cache included. It is not given the test server's CA, so the
  // address used here is plain http.
  Sperrlisten& gemeinsam = Sperrlisten::Gemeinsam();
  EXPECT_EQ(&gemeinsam, &Sperrlisten::Gemeinsam());
  auto ende = Ende({server_.Http("/l.crl")});
  EXPECT_EQ(gemeinsam.Pruefe(ende.zertifikat.get(), Schluessel().stelle.zertifikat.get(), kZeitlimit),
            Sperrstand::Gut);
}

// A CA run by the openssl command line: certificates issued with `openssl ca`,
// one revoked, the list made with `openssl ca -gencrl`.
TEST(SperrlistenOpenssl, ListeVonOpensslCa) {
  // The CA has a folder of its own, so its keys are not served; only the finished list is written
  // to web.
  test::TempOrdner ca;
  test::TempOrdner web;
  test::Nginx server(web.Pfad());
  const auto& ordner = ca.Pfad();
  auto openssl = [&](std::vector<std::string> argumente) {
    argumente.insert(argumente.begin(), "openssl");
    test::FuehreOderWirf(argumente, ordner);
  };
  test::Schreibe(ca / "ca.cnf",
                 "[ ca ]\ndefault_ca = test_ca\n"
                 "[ test_ca ]\ndatabase = index.txt\nnew_certs_dir = neu\ncertificate = ca.pem\n"
                 "private_key = ca.key\nserial = serial\ncrlnumber = crlnumber\ndefault_md = sha256\n"
                 "default_days = 30\ndefault_crl_days = 7\npolicy = frei\nunique_subject = no\n"
                 "[ frei ]\ncommonName = supplied\n"
                 "[ ende ]\nbasicConstraints = CA:FALSE\ncrlDistributionPoints = URI:" +
                     server.Http("/ca.crl") + "\n");
  // openssl ca expects its database, serial number, CRL number and folder for new certificates to
  // exist beforehand. An empty index means that nothing has been issued yet.
  test::Schreibe(ca / "index.txt", "");
  test::Schreibe(ca / "serial", "1000\n");
  test::Schreibe(ca / "crlnumber", "01\n");
  std::filesystem::create_directories(ca / "neu");
  openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "30",
           "-subj", "/CN=Openssl-CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
           "keyUsage=critical,keyCertSign,cRLSign"});
  for (std::string name : {"gut", "gesperrt"}) {
    openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", name + ".key",
             "-out", name + ".csr", "-subj", "/CN=" + name});
    openssl({"ca", "-batch", "-config", "ca.cnf", "-extensions", "ende", "-in", name + ".csr", "-out", name + ".pem"});
    openssl({"x509", "-in", name + ".pem", "-outform", "DER", "-out", name + ".der"});
  }
  // Revoking only marks the entry in index.txt, and -gencrl builds the list from that file, so the
  // order cannot be swapped.
  openssl({"ca", "-config", "ca.cnf", "-revoke", "gesperrt.pem", "-crl_reason", "keyCompromise"});
  openssl({"ca", "-config", "ca.cnf", "-gencrl", "-out", "ca.crl.pem"});
  openssl({"crl", "-in", "ca.crl.pem", "-outform", "DER", "-out", (web / "ca.crl").string()});
  openssl({"x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der"});

  auto stelle = Zertifikatsbauer::LiesDer(test::Lies(ca / "ca.der"));
  auto gut = Zertifikatsbauer::LiesDer(test::Lies(ca / "gut.der"));
  auto gesperrt = Zertifikatsbauer::LiesDer(test::Lies(ca / "gesperrt.der"));
  Sperrlisten dienst(std::make_shared<const HttpKlient>());
  EXPECT_EQ(dienst.Pruefe(gut.get(), stelle.get(), kZeitlimit), Sperrstand::Gut);
  EXPECT_EQ(dienst.Pruefe(gesperrt.get(), stelle.get(), kZeitlimit), Sperrstand::Gesperrt);
  EXPECT_EQ(server.WarteAufAnfragen(1, "/ca.crl"), 1u);
}

}  // namespace
}  // namespace velmar::pakete
