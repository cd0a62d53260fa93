/*
 * Runs the HTTP client against a real nginx, plain and over TLS, and against raw socket servers
 * that send exactly the bytes a test dictates. The nginx tests share a fixture that starts a fresh
 * server with one file of known content; they judge a request by its answer, by the bytes its sink
 * received and by the server's own counts. Those counts are running totals, so the order of
 * requests within a test matters. The raw servers produce bodies that are cut short, carry no
 * length, stall or trickle. The parsing of Content-Range is checked from a table, without a
 * server.
 */
#include "Plattform/HttpKlient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Plattform/Fehler.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/Rohserver.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar {
namespace {

using namespace std::chrono_literals;
using test::Nginx;
using test::Rohserver;
using test::Rohverbindung;

// Collects a body and counts the deliveries, so a test can tell "the sink was not called" from "an
// empty body".
struct Sammler {
  std::string daten;
  int aufrufe = 0;
  HttpSenke Senke() {
    // The sink keeps a pointer to this object: the Sammler has to stay where it is until the
    // request has ended.
    return [this](const char* d, std::size_t n) {
      ++aufrufe;
      daten.append(d, n);
      return true;
    };
  }
};

// Six chained redirects /k6 -> /k5 -> ... -> /k1 -> /datei.bin, and a few that leave the server.
std::string Umleitungen() {
  // Keeps nginx from turning "/k4" into an absolute address, so the client has to resolve a
  // relative Location against the current one.
  std::string z = "absolute_redirect off;\n";
  // /kN takes N redirects to reach the file: /k2 leads to /k1, and /k1 to /datei.bin.
  for (int i = 6; i >= 1; --i)
    z += "location = /k" + std::to_string(i) + " { return 302 " + (i == 1 ? "/datei.bin" : "/k" + std::to_string(i - 1)) +
         "; }\n";
  // The ports are unknown while this text is built, hence the placeholders {http} and {https}. The
  // https target names localhost, as the server's own https addresses do.
  z += "location = /nach-http { return 301 http://127.0.0.1:{http}/datei.bin; }\n"
       "location = /nach-https { return 307 https://localhost:{https}/datei.bin; }\n"
       "location = /nach-ftp { return 302 ftp://127.0.0.1:{http}/datei.bin; }\n"
       "location = /nach-datei { return 302 file:///etc/passwd; }\n";
  return z;
}

// googletest builds a new fixture for each test, so each one has its own nginx whose counts start
// at zero, and changed settings do not leak into the next test.
class HttpKlientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test touches the server_ that
    // is still null here.
    if (auto fehlt = test::WirtsprogrammeFehlen()) GTEST_SKIP() << *fehlt;
    // 100000 bytes of repeating a to z, ending in 'd' (99999 % 26 = 3); a lost, doubled or swapped
    // piece would show in the comparison unless it shifted by a multiple of 26.
    for (int i = 0; i < 100000; ++i) inhalt_ += static_cast<char>('a' + i % 26);
    test::Schreibe(ordner_ / "datei.bin", inhalt_);
    server_ = std::make_unique<Nginx>(ordner_.Pfad(), Umleitungen());
    einstellungen_.zertifikate = server_->Zertifizierungsstelle();
  }

  // Builds a client from the settings as they are at the call, so a test may change einstellungen_
  // between two requests.
  HttpAntwort Hole(const std::string& adresse, Sammler& s) const {
    return HttpKlient(einstellungen_).Hole(adresse, s.Senke());
  }

  // Declared before server_ and therefore destroyed after it: the server goes before the folder it
  // serves.
  test::TempOrdner ordner_;
  std::string inhalt_;
  std::unique_ptr<Nginx> server_;
  HttpEinstellungen einstellungen_;
};

TEST_F(HttpKlientTest, HoltDenKoerperUeberHttpUndHttps) {
  for (const auto& adresse : {server_->Http("/datei.bin"), server_->Https("/datei.bin")}) {
    SCOPED_TRACE(adresse);
    Sammler s;
    auto antwort = Hole(adresse, s);
    EXPECT_TRUE(antwort.Erfolg()) << antwort.beschreibung;
    EXPECT_EQ(antwort.status, 200);
    EXPECT_EQ(antwort.laenge, inhalt_.size());
    EXPECT_EQ(antwort.empfangen, inhalt_.size());
    EXPECT_EQ(s.daten, inhalt_);
  }
  // The count covers both ports: one request over http and one over https.
  EXPECT_EQ(server_->WarteAufAnfragen(2, "/datei.bin"), 2u);
}

TEST_F(HttpKlientTest, PrueftDasZertifikatDesServers) {
  // Without the test CA the server's certificate is not trusted.
  Sammler s;
  // Uses default settings instead of einstellungen_, which carry the test CA.
  auto antwort = HttpKlient().Hole(server_->Https("/datei.bin"), s.Senke());
  // A failed certificate check is reported like a server that cannot be reached; the untouched
  // sink shows that no body got through.
  EXPECT_EQ(antwort.fehler, HttpFehler::Unerreichbar);
  EXPECT_EQ(s.aufrufe, 0);
}

TEST_F(HttpKlientTest, FehlerstatusLiestKeinenKoerper) {
  Sammler s;
  auto antwort = Hole(server_->Http("/fehlt.bin"), s);
  // A 404 is a complete exchange and so no HttpFehler; Erfolg() is still false, because it looks
  // at the status too. The error page is not handed to the sink.
  EXPECT_EQ(antwort.fehler, HttpFehler::Keiner);
  EXPECT_EQ(antwort.status, 404);
  EXPECT_FALSE(antwort.Erfolg());
  EXPECT_EQ(s.aufrufe, 0);
}

TEST_F(HttpKlientTest, Umleitungen) {
  struct Fall {
    std::string adresse;
    HttpFehler fehler;
    long status;
    std::size_t zielAnfragen;  // requests that reached /datei.bin
  };
  const Fall faelle[] = {
      {server_->Http("/k5"), HttpFehler::Keiner, 200, 1},       // five: the limit
      {server_->Http("/k6"), HttpFehler::Abgelehnt, 302, 0},    // six: one too many
      {server_->Http("/nach-https"), HttpFehler::Keiner, 200, 1},
      {server_->Https("/nach-https"), HttpFehler::Keiner, 200, 1},
      {server_->Http("/nach-http"), HttpFehler::Keiner, 200, 1},
      {server_->Https("/nach-http"), HttpFehler::Abgelehnt, 301, 0},  // never down to plain http
      {server_->Http("/nach-ftp"), HttpFehler::Abgelehnt, 302, 0},
      {server_->Http("/nach-datei"), HttpFehler::Abgelehnt, 302, 0},
  };
  // Running total of the requests for the file, since the server's count spans the whole loop: 1,
  // 1, 2, 3, 4 and then 4 to the end, as the last three cases are refused.
  std::size_t bisher = 0;
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.adresse);
    Sammler s;
    auto antwort = Hole(fall.adresse, s);
    EXPECT_EQ(antwort.fehler, fall.fehler) << antwort.beschreibung;
    // A refused redirect keeps the status of the redirect itself, so /k6 ends with the 302 of the
    // hop that went over the limit.
    EXPECT_EQ(antwort.status, fall.status);
    EXPECT_EQ(s.daten, fall.fehler == HttpFehler::Keiner ? inhalt_ : "");
    bisher += fall.zielAnfragen;
    EXPECT_EQ(server_->WarteAufAnfragen(bisher, "/datei.bin"), bisher);
  }
}

TEST_F(HttpKlientTest, UmleitungszahlIstEinstellbar) {
  // Zero means that not even one redirect is followed; /k1 needs exactly one.
  einstellungen_.umleitungen = 0;
  Sammler s;
  EXPECT_EQ(Hole(server_->Http("/k1"), s).fehler, HttpFehler::Abgelehnt);
}

TEST_F(HttpKlientTest, NurHttpUndHttps) {
  // Foreign schemes and strings that are no full address get the same answer, Abgelehnt, which
  // keeps them apart from a server that failed to respond.
  for (std::string adresse : {"ftp://127.0.0.1/datei.bin", "file:///etc/passwd", "ldap://127.0.0.1/x",
                              "keine Adresse", "", "/datei.bin"}) {
    SCOPED_TRACE(adresse);
    Sammler s;
    EXPECT_EQ(Hole(adresse, s).fehler, HttpFehler::Abgelehnt);
  }
}

TEST_F(HttpKlientTest, ErklaerteLaengeUeberDerGrenzeHoltNichts) {
  // One byte less than the file: the declared length of 100000 exceeds 99999, so the request ends
  // before the first delivery.
  einstellungen_.hoechstens = inhalt_.size() - 1;
  Sammler s;
  auto antwort = Hole(server_->Http("/datei.bin"), s);
  EXPECT_EQ(antwort.fehler, HttpFehler::ZuGross);
  EXPECT_EQ(antwort.laenge, inhalt_.size());
  EXPECT_EQ(s.aufrufe, 0);

  // The limit is inclusive: a body of exactly that size passes.
  einstellungen_.hoechstens = inhalt_.size();
  EXPECT_TRUE(Hole(server_->Http("/datei.bin"), s).Erfolg());
}

TEST_F(HttpKlientTest, SenkeKannAbbrechen) {
  int aufrufe = 0;
  auto antwort = HttpKlient(einstellungen_).Hole(server_->Http("/datei.bin"), [&](const char*, std::size_t) {
    ++aufrufe;
    return false;
  });
  EXPECT_EQ(antwort.fehler, HttpFehler::Abgebrochen);
  EXPECT_EQ(aufrufe, 1);
  // The piece the sink turned down does not count as received, although its bytes had arrived.
  EXPECT_EQ(antwort.empfangen, 0u);

  // An error thrown inside the sink leaves Hole as an exception; it is not folded into
  // antwort.fehler.
  EXPECT_THROW(HttpKlient(einstellungen_).Hole(server_->Http("/datei.bin"),
                                               [](const char*, std::size_t) -> bool {
                                                 throw Fehler(Fehlerart::EinAusgabe, "Platte voll");
                                               }),
               Fehler);
}

TEST_F(HttpKlientTest, GehalteneVerbindungenTragenDieNaechstenAnfragen) {
  const std::string adresse = server_->Https("/datei.bin");
  // A null pointer selects the overload without kept connections, so both rounds run the same
  // requests and differ in nothing else.
  const auto holeZehn = [&](HttpVerbindungen* verbindungen) {
    for (int i = 0; i < 10; ++i) {
      Sammler s;
      const HttpAntwort antwort = verbindungen ? HttpKlient::Hole(adresse, s.Senke(), {}, einstellungen_, *verbindungen)
                                               : HttpKlient::Hole(adresse, s.Senke(), {}, einstellungen_);
      EXPECT_TRUE(antwort.Erfolg()) << antwort.beschreibung;
      EXPECT_EQ(s.daten, inhalt_);
    }
  };
  // Each request on its own connection, then ten over kept ones.
  holeZehn(nullptr);
  EXPECT_EQ(server_->WarteAufAnfragen(10), 10u);
  EXPECT_EQ(server_->Verbindungen(), 10u);
  HttpVerbindungen verbindungen;
  holeZehn(&verbindungen);
  EXPECT_EQ(server_->WarteAufAnfragen(20), 20u);
  // Ten connections from the first round plus a single one that carried all ten requests of the
  // second.
  EXPECT_EQ(server_->Verbindungen(), 11u);

  // A failure status ends its connection unread; the next request gets a new one.
  Sammler fehlt;
  EXPECT_EQ(HttpKlient::Hole(server_->Https("/fehlt.bin"), fehlt.Senke(), {}, einstellungen_, verbindungen).status, 404);
  EXPECT_EQ(fehlt.aufrufe, 0);
  holeZehn(&verbindungen);
  // 20 requests so far, the 404 and ten more make 31. The 404 still travelled on the eleventh
  // connection; only the ten after it needed a twelfth.
  EXPECT_EQ(server_->WarteAufAnfragen(31), 31u);
  EXPECT_EQ(server_->Verbindungen(), 12u);
}

TEST_F(HttpKlientTest, GehalteneVerbindungenDienenNurDenselbenRegeln) {
  HttpVerbindungen verbindungen;
  // All requests of this test go through the same kept connections; only address, settings and
  // stop token vary.
  const auto hole = [&](const std::string& adresse, const HttpEinstellungen& e, Sammler& s, std::stop_token stop = {}) {
    return HttpKlient::Hole(adresse, s.Senke(), std::move(stop), e, verbindungen);
  };
  Sammler gut;
  // Without this success there would be no kept connection, and the refusals below would prove
  // nothing about reuse.
  ASSERT_TRUE(hole(server_->Https("/datei.bin"), einstellungen_, gut).Erfolg());

  // The connection verified against the test CA serves no request that trusts only
  // the system's authorities, nor one for a name the certificate does not carry.
  Sammler ohneCa;
  EXPECT_EQ(hole(server_->Https("/datei.bin"), HttpEinstellungen{}, ohneCa).fehler, HttpFehler::Unerreichbar);
  EXPECT_EQ(ohneCa.aufrufe, 0);
  HttpEinstellungen falscherName = einstellungen_;
  falscherName.verbindeZu = {"falsch.example::127.0.0.1:"};
  Sammler fremd;
  const HttpAntwort fremdeAntwort =
      hole("https://falsch.example:" + std::to_string(server_->HttpsPort()) + "/datei.bin", falscherName, fremd);
  EXPECT_EQ(fremdeAntwort.fehler, HttpFehler::Unerreichbar);
  EXPECT_EQ(fremd.aufrufe, 0);
  // Nor does it carry a redirect down to plain http.
  Sammler herab;
  EXPECT_EQ(hole(server_->Https("/nach-http"), einstellungen_, herab).fehler, HttpFehler::Abgelehnt);

  // A request stopped by its caller ends as cancelled; the connections serve on.
  std::stop_source stop;
  Sammler abgebrochen;
  HttpSenke senke = abgebrochen.Senke();
  EXPECT_THROW(HttpKlient::Hole(
                   server_->Https("/datei.bin"),
                   [&](const char* d, std::size_t n) {
                     // The sink asks for the stop but still accepts its bytes, so only the token
                     // can end this transfer, not the sink's return value.
                     stop.request_stop();
                     return senke(d, n);
                   },
                   stop.get_token(), einstellungen_, verbindungen),
               Fehler);
  Sammler danach;
  EXPECT_TRUE(hole(server_->Https("/datei.bin"), einstellungen_, danach).Erfolg());
  EXPECT_EQ(danach.daten, inhalt_);
  // The first, the stopped and the last request. The two with a failed certificate check sent
  // none, and the refused redirect counts under its own path.
  EXPECT_EQ(server_->WarteAufAnfragen(3, "/datei.bin"), 3u);
}

TEST_F(HttpKlientTest, GleichzeitigeAnfragenTeilenSichDieGehaltenenVerbindungen) {
  // Declared outside the block below, so the connections outlive the threads that use them.
  HttpVerbindungen verbindungen(4);
  std::atomic<int> gut{0};
  {
    // Leaving the block destroys the jthreads, which joins them; gut is final only after that.
    std::vector<std::jthread> faeden;
    for (int faden = 0; faden < 4; ++faden) {
      faeden.emplace_back([&] {
        for (int i = 0; i < 25; ++i) {
          Sammler s;
          if (HttpKlient::Hole(server_->Https("/datei.bin"), s.Senke(), {}, einstellungen_, verbindungen).Erfolg() &&
              s.daten == inhalt_)
            ++gut;
        }
      });
    }
  }
  EXPECT_EQ(gut.load(), 100);
  EXPECT_EQ(server_->WarteAufAnfragen(100), 100u);
  // At most one connection for each of the four threads; fewer if their requests happen not to
  // overlap.
  EXPECT_LE(server_->Verbindungen(), 4u);
}

TEST(HttpKlientRoh, KoerperOhneLaengeUeberDerGrenze) {
  Rohserver server([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    // Offers up to 100 times 1000 bytes, far above the limit of 5000, and stops as soon as a send
    // fails because the client has hung up.
    for (int i = 0; i < 100 && v.Sende(std::string(1000, 'x'));) ++i;
  });
  HttpEinstellungen e;
  e.hoechstens = 5000;
  std::string daten;
  auto antwort = HttpKlient(e).Hole(server.Adresse(), [&](const char* d, std::size_t n) {
    daten.append(d, n);
    return true;
  });
  EXPECT_EQ(antwort.fehler, HttpFehler::ZuGross);
  // No length was declared, so the limit can only take effect by counting the bytes as they
  // arrive.
  EXPECT_FALSE(antwort.laenge);
  EXPECT_LE(daten.size(), 5000u);
}

TEST(HttpKlientRoh, KurzerKoerperIstUnvollstaendig) {
  Rohserver server([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
  });
  // A body shorter than its declared length is incomplete whether laengePruefen is set or not;
  // three of ten bytes came.
  for (bool pruefen : {false, true}) {
    HttpEinstellungen e;
    e.laengePruefen = pruefen;
    auto antwort = HttpKlient(e).Hole(server.Adresse(), [](const char*, std::size_t) { return true; });
    EXPECT_EQ(antwort.fehler, HttpFehler::Unvollstaendig);
    EXPECT_EQ(antwort.laenge, 10u);
    EXPECT_EQ(antwort.empfangen, 3u);
  }
}

TEST(HttpKlientRoh, OhneLaengeZaehltWasKam) {
  Rohserver server([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc");
  });
  HttpEinstellungen e;
  // Even with the check on there is no length to compare with: the closed connection marks the end
  // of the body, and the three bytes count as complete.
  e.laengePruefen = true;
  auto antwort = HttpKlient(e).Hole(server.Adresse(), [](const char*, std::size_t) { return true; });
  EXPECT_TRUE(antwort.Erfolg());
  EXPECT_EQ(antwort.empfangen, 3u);
}

TEST(HttpKlientRoh, StillstandUndZeitlimit) {
  // Stalls after a few bytes of the body, for longer than any test runs.
  Rohserver stockt([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    v.Warte(60s);
  });
  // Sends a byte every 10 ms: never stalls, but never ends either.
  Rohserver tropft([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    // Ends when the client hangs up and a send fails, or when the wait returns false.
    while (v.Sende("x") && v.Warte(10ms)) {
    }
  });
  // Accepts the connection and never answers.
  Rohserver stumm([](Rohverbindung& v) { v.Warte(60s); });

  auto senke = [](const char*, std::size_t) { return true; };
  HttpEinstellungen stillstand;
  stillstand.stillstand = 100ms;
  HttpEinstellungen zeitlimit;
  zeitlimit.zeitlimit = 300ms;
  // The trickle must have begun within the limit: connecting, the request and the
  // head take that long alone on a loaded machine under Wine.
  HttpEinstellungen langesZeitlimit;
  langesZeitlimit.zeitlimit = 2s;

  // The stall limit has to catch both kinds of silence: after the first bytes of a body and before
  // any answer at all.
  EXPECT_EQ(HttpKlient(stillstand).Hole(stockt.Adresse(), senke).fehler, HttpFehler::Zeitueberschreitung);
  EXPECT_EQ(HttpKlient(stillstand).Hole(stumm.Adresse(), senke).fehler, HttpFehler::Zeitueberschreitung);
  EXPECT_EQ(HttpKlient(zeitlimit).Hole(stumm.Adresse(), senke).fehler, HttpFehler::Zeitueberschreitung);
  // 100000 bytes at 10 ms each would take over 1000 s, and no gap is long enough to be a stall:
  // only the limit on the whole transfer can end this one.
  auto tropfend = HttpKlient(langesZeitlimit).Hole(tropft.Adresse(), senke);
  EXPECT_EQ(tropfend.fehler, HttpFehler::Zeitueberschreitung);
  EXPECT_GT(tropfend.empfangen, 0u);
}

TEST(HttpKlientRoh, AbbruchBeendetDieUebertragung) {
  Rohserver server([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
    v.Warte(60s);
  });
  // Cancelled once the first bytes of the body arrived: the client then waits for the rest.
  std::stop_source quelle;
  std::atomic<bool> daten{false};
  const auto ankunft = [&] {
    // Set before the notification. The waiting thread checks the value first, so an arrival before
    // it begins to wait is not missed.
    daten = true;
    daten.notify_all();
  };
  std::jthread abbrecher([&] {
    daten.wait(false);
    quelle.request_stop();
  });
  try {
    HttpKlient().Hole(
        server.Adresse(),
        [&](const char*, std::size_t) {
          ankunft();
          return true;
        },
        quelle.get_token());
    ADD_FAILURE() << "not cancelled";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Abbruch);
  }
  // Has to come before the ankunft() below, which sets the flag itself.
  EXPECT_TRUE(daten) << "cancelled before the body began";
  ankunft();  // a transfer that failed otherwise still lets the thread go
  // After the join the stop has certainly been requested, so the next request starts with a token
  // that is already cancelled.
  abbrecher.join();

  // Already cancelled: nothing is sent.
  const int vorher = server.Verbindungen();
  EXPECT_THROW(HttpKlient().Hole(server.Adresse(), [](const char*, std::size_t) { return true; },
                                 quelle.get_token()),
               Fehler);
  EXPECT_EQ(server.Verbindungen(), vorher);
}

TEST(HttpKlientRoh, VerlangtKeineKompression) {
  std::string anfrage;
  Rohserver server([&](Rohverbindung& v) {
    // Stored before the answer goes out, so it is filled by the time the client has its response.
    anfrage = v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  });
  EXPECT_TRUE(HttpKlient().Hole(server.Adresse("/x"), [](const char*, std::size_t) { return true; }).Erfolg());
  EXPECT_TRUE(anfrage.starts_with("GET /x HTTP/1.1\r\n")) << anfrage;
  // The first letter is left out so that "Accept-Encoding" and "accept-Encoding" both match.
  EXPECT_EQ(anfrage.find("ccept-Encoding"), std::string::npos) << anfrage;
}

TEST(HttpInhaltsbereich, WasContentRangeSagt) {
  using B = HttpInhaltsbereich;
  const std::pair<const char*, std::optional<B>> faelle[] = {
      {"bytes 0-99/1000", B{0, 100, 1000}},
      {"BYTES 10-10/*", B{10, 11, std::nullopt}},
      {"bytes */1000", B{0, 0, 1000}},
      {"bytes 0-999/1000", B{0, 1000, 1000}},
      {"bytes 0-1000/1000", std::nullopt},  // beyond the whole
      {"bytes 9-5/10", std::nullopt},
      {"bytes */*", std::nullopt},
      {"bytes 0-9", std::nullopt},
      {"bytes -5-9/10", std::nullopt},
      {"items 0-9/10", std::nullopt},
      {"bytes 0-9/10 ", std::nullopt},
      {"bytes 0-18446744073709551615/18446744073709551615", std::nullopt},
      {"bytes 0-99999999999999999999/1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, erwartet] : faelle) EXPECT_EQ(B::Lies(text), erwartet) << text;
}

TEST(HttpKlientRoh, BereicheMitMerkmalUndWasDieAntwortSagt) {
  std::string anfrage;
  Rohserver server([&](Rohverbindung& v) {
    anfrage = v.LiesAnfrage();
    v.Sende("HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\nLast-Modified: Mon, 04 Jan 2027 06:00:00 GMT\r\n"
            "Content-Type: application/octet-stream\r\nContent-Range: bytes 5-9/30\r\nContent-Length: 5\r\n\r\nabcde");
  });
  HttpEinstellungen e;
  // Half-open ranges, the second without an end; the header counts inclusively, so they are sent
  // as "5-9,20-".
  e.bereiche = {{5, 10}, {20, std::nullopt}};
  e.wennGleich = "\"v1\"";
  std::optional<HttpAntwort> kopf;
  e.kopf = [&](const HttpAntwort& k) {
    // Copied, because the callback only gets a reference and the fields are compared after the
    // transfer.
    kopf = k;
    return true;
  };
  std::string daten;
  const HttpAntwort antwort = HttpKlient(e).Hole(server.Adresse("/x"), [&](const char* d, std::size_t n) {
    daten.append(d, n);
    return true;
  });
  EXPECT_TRUE(antwort.Erfolg());
  EXPECT_NE(anfrage.find("\r\nRange: bytes=5-9,20-\r\nIf-Range: \"v1\"\r\n"), std::string::npos) << anfrage;
  EXPECT_EQ(daten, "abcde");
  ASSERT_TRUE(kopf);
  // The answer shown to the kopf callback and the one returned must agree in these fields. The
  // cast gives both pointers one type, without which the braced list has no element type to
  // deduce.
  for (const HttpAntwort* a : {&antwort, static_cast<const HttpAntwort*>(&*kopf)}) {
    EXPECT_EQ(a->status, 206);
    EXPECT_EQ(a->merkmal, "\"v1\"");
    EXPECT_EQ(a->geaendert, "Mon, 04 Jan 2027 06:00:00 GMT");
    EXPECT_EQ(a->art, "application/octet-stream");
    EXPECT_EQ(a->bereich, (HttpInhaltsbereich{5, 10, 30}));
  }

  // Headers the caller refuses: nothing of the body is read.
  e.kopf = [](const HttpAntwort&) { return false; };
  bool gelesen = false;
  // The assignment both records a delivery and accepts it, so a single piece of body would be
  // noticed.
  EXPECT_EQ(HttpKlient(e).Hole(server.Adresse("/x"), [&](const char*, std::size_t) { return gelesen = true; }).fehler,
            HttpFehler::Abgebrochen);
  EXPECT_FALSE(gelesen);

  // A validator that would end its header line is never sent.
  const int vorher = server.Verbindungen();
  // The line break would start a header line of its own. The unchanged connection count below
  // shows that the refusal comes before connecting.
  e.wennGleich = "\"v1\"\r\nX-Boese: 1";
  EXPECT_EQ(HttpKlient(e).Hole(server.Adresse("/x"), [](const char*, std::size_t) { return true; }).fehler,
            HttpFehler::Abgelehnt);
  EXPECT_EQ(server.Verbindungen(), vorher);
}

TEST(HttpKlientRoh, NiemandDa) {
  const int port = test::FreierPort();
  auto antwort = HttpKlient().Hole("http://127.0.0.1:" + std::to_string(port) + "/",
                                   [](const char*, std::size_t) { return true; });
  EXPECT_EQ(antwort.fehler, HttpFehler::Unerreichbar);
  // Status 0 stands for no answer at all, unlike a refused redirect, which keeps its status.
  EXPECT_EQ(antwort.status, 0);
}

}  // namespace
}  // namespace velmar
