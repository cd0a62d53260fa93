#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Plattform/Fehler.h"
#include "tests/Global.Aktualisierung/Quellbaum.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/Rohserver.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using velmar::test::Lies;
using velmar::test::Nginx;
using velmar::test::Rohserver;
using velmar::test::Rohverbindung;
using velmar::test::Schreibe;
using velmar::test::TempOrdner;

const Zielantwort Unerreicht{std::nullopt, false};
const Zielantwort OhneAuftrag{std::nullopt, true};

// The kind of the error the call raised; nothing when it returned.
std::optional<Fehlerart> Art(const std::function<void()>& aufruf) {
  try {
    aufruf();
  } catch (const Fehler& f) {
    return f.Art();
  }
  return std::nullopt;
}

TEST(HttpsQuelleAdresse, NurHttpsUndHttpZuDiesemRechner) {
  for (const std::string adresse :
       {"https://updates.example/starter/", "https://127.0.0.1.example/", "http://localhost/", "http://localhost:8080/a",
        "HTTP://LOCALHOST/", "http://LoopBack:1/", "http://127.0.0.1/", "http://127.1.2.3:9/", "http://0x7f000001/",
        "http://[::1]:9/", "http://[0:0:0:0:0:0:0:1]/"}) {
    EXPECT_TRUE(HttpsQuelle::Erlaubt(adresse)) << adresse;
    EXPECT_NO_THROW(HttpsQuelle{adresse}) << adresse;
  }
  for (const std::string adresse :
       {"http://updates.example/", "http://127.0.0.1.example/", "http://localhost.example/", "http://fremd.localhost/",
        "http://localhost./", "http://127.0.0.1@boese.example/", "http://128.0.0.1/", "http://[::ffff:127.0.0.1]/",
        "ftp://127.0.0.1/", "file:///tmp/quelle", "/tmp/quelle", "updates.example/starter", " https://x.example/"}) {
    EXPECT_FALSE(HttpsQuelle::Erlaubt(adresse)) << adresse;
    try {
      HttpsQuelle quelle(adresse);
      ADD_FAILURE() << "angenommen: " << adresse;
    } catch (const Fehler& f) {
      EXPECT_EQ(f.Art(), Fehlerart::Argument) << adresse;
      EXPECT_EQ(std::string(f.what()), "Nur https (http nur lokal).") << adresse;
    }
  }
  EXPECT_EQ(Art([] { HttpsQuelle quelle(""); }), Fehlerart::Argument);
}

TEST(HttpsQuelleAdresse, BasisEndetMitSchraegstrich) {
  EXPECT_EQ(HttpsQuelle("https://x.example/starter").Basis(), "https://x.example/starter/");
  EXPECT_EQ(HttpsQuelle("https://x.example/starter/").Basis(), "https://x.example/starter/");
}

TEST(HttpsQuelleAdresse, Webadressen) {
  for (const char* text : {"https://x.example/q", "http://x.example", "HTTPS://x.example/"})
    EXPECT_TRUE(HttpsQuelle::IstWebadresse(text)) << text;
  for (const char* text : {"ftp://x.example/q", "/tmp/quelle", "quellordner", "C:\\quelle", "https://", ""})
    EXPECT_FALSE(HttpsQuelle::IstWebadresse(text)) << text;
}

// A real nginx serving a source below "/starter/", with a different one at the
// root beside it, and the statuses and redirects a web server may answer with.
class HttpsQuelleNginx : public ::testing::Test {
 protected:
  HttpsQuelleNginx() {
    test::LegeQuelleAn(baum_ / "starter", "1.2.3.4", "linux-x64", paket_);
    test::LegeQuelleAn(baum_.Pfad(), "9.9.9.9", "linux-x64");
    Schreibe(baum_ / "ohne-auftrag/ziel.json", R"({"fassung": "1.2.3.4"})");
    Schreibe(baum_ / "gross/ziel.json", test::UeberGross(R"({"fassung": "1.2.3.4"})"));
    test::LegeQuelleAn(baum_ / "gross-auftrag", "1.2.3.4", "linux-x64");
    const fs::path auftrag = baum_ / "gross-auftrag/fassungen/1.2.3.4/linux-x64.json";
    Schreibe(auftrag, test::UeberGross(Lies(auftrag)));
    fs::create_directories(baum_ / "leer");
    server_ = std::make_unique<Nginx>(baum_.Pfad(),
                                      "location = /s503/ziel.json { return 503; }\n"
                                      "location = /s403/ziel.json { return 403; }\n"
                                      "location = /s500/ziel.json { return 500; }\n"
                                      "location = /nach-http/ziel.json { return 302 http://127.0.0.1:{http}/starter/ziel.json; }\n"
                                      "location = /nach-fremd/ziel.json { return 302 http://fremd.localhost:{http}/starter/ziel.json; }\n"
                                      "location = /nach-lokal/ziel.json { return 302 http://localhost:{http}/starter/ziel.json; }\n");
  }

  HttpsQuelle Quelle(const std::string& adresse) const {
    return HttpsQuelle(adresse, HttpsTransport{server_->Zertifizierungsstelle()});
  }

  TempOrdner baum_;
  TempOrdner arbeit_;
  const std::string paket_ = std::string(300000, 'p') + "Ende";
  std::unique_ptr<Nginx> server_;
};

TEST_F(HttpsQuelleNginx, ZielUndPaketUeberHttpsUndLokalesHttp) {
  const std::string port = std::to_string(server_->HttpPort());
  for (const std::string& adresse : {server_->Https("/starter"), server_->Http("/starter/"),
                                     "http://localhost:" + port + "/starter", "http://LoopBack:" + port + "/starter"}) {
    SCOPED_TRACE(adresse);
    HttpsQuelle quelle = Quelle(adresse);
    EXPECT_EQ(quelle.ZielAsync("linux-x64", {}), (Zielantwort{test::Auftrag("1.2.3.4"), true}));

    const fs::path ziel = arbeit_ / "laden.paket";
    Schreibe(ziel, std::string(400000, 'x'));  // longer than the package: overwritten, not kept
    EXPECT_TRUE(quelle.HolenAsync("fassungen/1.2.3.4/paket.zip", ziel, {}));
    EXPECT_EQ(Lies(ziel), paket_);
  }
  // Always below the base address, never beside it.
  EXPECT_EQ(server_->WarteAufAnfragen(4, "/starter/ziel.json"), 4u);
  EXPECT_EQ(server_->Anfragen("/ziel.json"), 0u);
}

TEST_F(HttpsQuelleNginx, EineQuelleHaeltIhreVerbindungenFuerAlleAnfragen) {
  {
    HttpsQuelle quelle = Quelle(server_->Https("/starter/"));
    EXPECT_EQ(quelle.Gleichzeitig(), 8u);
    EXPECT_EQ(quelle.ZielAsync("linux-x64", {}), (Zielantwort{test::Auftrag("1.2.3.4"), true}));
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(quelle.HolenAsync("fassungen/1.2.3.4/paket.zip", arbeit_ / "laden.paket", {}));
      EXPECT_EQ(Lies(arbeit_ / "laden.paket"), paket_);
    }
  }
  EXPECT_EQ(server_->WarteAufAnfragen(7), 7u);
  EXPECT_EQ(server_->Verbindungen(), 1u);

  // As many downloads at once as connections kept; at least one.
  for (const auto& [verbindungen, gleichzeitig] : {std::pair{3u, 3u}, std::pair{1u, 1u}, std::pair{0u, 1u}}) {
    const HttpsQuelle quelle(server_->Https("/"), HttpsTransport{.Zertifikate = {}, .Verbindungen = verbindungen});
    EXPECT_EQ(quelle.Gleichzeitig(), gleichzeitig) << verbindungen;
  }
}

TEST_F(HttpsQuelleNginx, AntwortenAufZielJson) {
  const std::vector<std::pair<std::string, Zielantwort>> faelle = {
      {"/leer/", OhneAuftrag},          // 404
      {"/ohne-auftrag/", OhneAuftrag},  // 404 for the order file only
      {"/gross/", OhneAuftrag},         // larger than the bound: malformed
      {"/gross-auftrag/", OhneAuftrag},
      {"/s503/", Unerreicht},
      {"/s403/", Unerreicht},
      {"/s500/", Unerreicht},
      {"/nach-http/", Unerreicht},  // https to http
  };
  for (const auto& [pfad, erwartet] : faelle) {
    SCOPED_TRACE(pfad);
    EXPECT_EQ(Quelle(server_->Https(pfad)).ZielAsync("linux-x64", {}), erwartet);
  }
  // Plain http is redirected on this machine ("ziel.json" read, the order file then
  // missing below the base); libcurl would reach "fremd.localhost" here too, but the
  // name is not local by the rule.
  EXPECT_EQ(Quelle(server_->Http("/nach-lokal/")).ZielAsync("linux-x64", {}), OhneAuftrag);
  EXPECT_EQ(Quelle(server_->Http("/nach-fremd/")).ZielAsync("linux-x64", {}), Unerreicht);
  EXPECT_EQ(server_->WarteAufAnfragen(1, "/starter/ziel.json"), 1u);
  EXPECT_EQ(Quelle("http://127.0.0.1:" + std::to_string(velmar::test::FreierPort()) + "/").ZielAsync("linux-x64", {}),
            Unerreicht);
}

TEST_F(HttpsQuelleNginx, TlsWirdImmerGeprueft) {
  const std::string port = std::to_string(server_->HttpsPort());
  struct Fall {
    const char* name;
    HttpsQuelle quelle;
  };
  Fall faelle[] = {
      {"Zertifikat nicht vertraut", HttpsQuelle(server_->Https("/starter/"))},
      {"falscher Name", Quelle("https://fremd.localhost:" + port + "/starter/")},
  };
  for (Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    EXPECT_EQ(fall.quelle.ZielAsync("linux-x64", {}), Unerreicht);
    EXPECT_FALSE(fall.quelle.HolenAsync("fassungen/1.2.3.4/paket.zip", arbeit_ / "ziel", {}));
    EXPECT_FALSE(fs::exists(arbeit_ / "ziel"));
  }
}

// What the log says of a source it could not read: the address asked and the
// cause, with libcurl's words for the name, the connection or the TLS check.
TEST_F(HttpsQuelleNginx, UnerreichtNenntAdresseUndUrsache) {
  const std::string https = std::to_string(server_->HttpsPort());
  const std::string frei = "http://127.0.0.1:" + std::to_string(velmar::test::FreierPort()) + "/";
  struct Fall {
    HttpsQuelle quelle;
    std::string anfang;  // the address and the cause in words
    std::string darin;   // a word of libcurl's description; empty: none
  };
  Fall faelle[] = {
      {Quelle(server_->Https("/s503/")), "„" + server_->Https("/s503/ziel.json") + "“: HTTP-Status 503", ""},
      {HttpsQuelle(server_->Https("/starter/")), "„" + server_->Https("/starter/ziel.json") + "“: keine Verbindung (",
       "certificate"},
      {Quelle("https://fremd.localhost:" + https + "/starter/"),
       "„https://fremd.localhost:" + https + "/starter/ziel.json“: keine Verbindung (", "fremd.localhost"},
      {Quelle(frei), "„" + frei + "ziel.json“: keine Verbindung (", "onnect"},
  };
  for (Fall& fall : faelle) {
    SCOPED_TRACE(fall.anfang);
    const Zielantwort antwort = fall.quelle.ZielAsync("linux-x64", {});
    EXPECT_EQ(antwort, Unerreicht);
    EXPECT_TRUE(antwort.Ursache.starts_with(fall.anfang)) << antwort.Ursache;
    EXPECT_NE(antwort.Ursache.find(fall.darin), std::string::npos) << antwort.Ursache;
  }
}

TEST_F(HttpsQuelleNginx, DownloadsDieNichtGelingen) {
  HttpsQuelle quelle = Quelle(server_->Https("/starter/"));
  const fs::path ziel = arbeit_ / "ziel";
  Schreibe(ziel, "vorher");
  EXPECT_FALSE(quelle.HolenAsync("fassungen/1.2.3.4/fehlt.zip", ziel, {}));
  EXPECT_EQ(Lies(ziel), "vorher");  // a failure status leaves the target alone
  // Would resolve to files of the server that exist; refused before any request.
  for (const char* relativ : {"../ziel.json", "/ziel.json", "fassungen/../../ziel.json", "https://localhost/ziel.json"})
    EXPECT_FALSE(quelle.HolenAsync(relativ, ziel, {})) << relativ;

  EXPECT_FALSE(quelle.HolenAsync("fassungen/1.2.3.4/paket.zip", ziel, paket_.size() - 1, {}));
  EXPECT_TRUE(quelle.HolenAsync("fassungen/1.2.3.4/paket.zip", ziel, paket_.size(), {}));
  EXPECT_EQ(Lies(ziel), paket_);
  EXPECT_FALSE(quelle.BerichtAsync(Starterbericht{}, {}));
}

// Faults a real web server does not make on demand, from a scripted peer.
class HttpsQuelleRoh : public ::testing::Test {
 protected:
  // A broken download is tried again at once.
  static constexpr HttpsFristen Sofort{.Abfrage = 30s, .Stillstand = 60s, .Versuche = 3, .Pause = 1ms};

  HttpsQuelle Quelle(const Rohserver& server, HttpsFristen fristen = Sofort) {
    return HttpsQuelle(server.Adresse("/"), std::nullopt, fristen);
  }
  bool Hole(const Rohserver& server, HttpsFristen fristen = Sofort) {
    return Quelle(server, fristen).HolenAsync("paket.zip", ziel_, {});
  }

  TempOrdner arbeit_;
  fs::path ziel_ = arbeit_ / "laden.paket";
};

TEST_F(HttpsQuelleRoh, ErklaerteLaengeWirdVerglichen) {
  Rohserver kurz([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
  });
  EXPECT_FALSE(Hole(kurz));

  // Without a declared length whatever arrived counts: the intake's checksum decides.
  Rohserver ohneLaenge([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nabc");
  });
  EXPECT_TRUE(Hole(ohneLaenge));
  EXPECT_EQ(Lies(ziel_), "abc");

  // A chunked body whose connection drops before the last chunk.
  Rohserver abgerissen([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n");
  });
  EXPECT_FALSE(Hole(abgerissen));
}

TEST_F(HttpsQuelleRoh, Fristen) {
  // Without further tries, so that the stall rule itself is seen.
  const HttpsFristen kurz{.Abfrage = 150ms, .Stillstand = 500ms, .Versuche = 0, .Pause = 1ms};
  // The query limit covers the whole request.
  Rohserver langsam([](Rohverbindung& v) {
    v.LiesAnfrage();
    if (v.Warte(2s)) v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 22\r\n\r\n{\"fassung\": \"1.2.3.4\"}");
  });
  EXPECT_EQ(Quelle(langsam, kurz).ZielAsync("linux-x64", {}), Unerreicht);

  // A download that keeps arriving is never cut off, however long it takes in all.
  Rohserver stetig([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n");
    for (int i = 0; i < 12 && v.Warte(100ms); ++i) v.Sende("x");
  });
  EXPECT_TRUE(Hole(stetig, kurz));
  EXPECT_EQ(Lies(ziel_), std::string(12, 'x'));

  // One during which nothing arrives for the stall limit fails, even though it would
  // have ended whole later.
  Rohserver steht([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    if (v.Warte(2s)) v.Sende("defghij");
  });
  EXPECT_FALSE(Hole(steht, kurz));
}

// A peer that sends part of a body and then waits until the server stops.
void HalbUndWarte(Rohverbindung& v) {
  v.LiesAnfrage();
  v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
  v.Warte(60s);
}

// Waits until the first bytes reached the target file.
void WarteAufDaten(const fs::path& datei) {
  const bool da = velmar::test::WarteBis(
      [&] {
        std::error_code fehler;
        return fs::file_size(datei, fehler) > 0 && !fehler;
      },
      10s);
  if (!da) FAIL() << "keine Daten in " << datei;
}

TEST_F(HttpsQuelleRoh, AbbruchMittenImDownloadIstAbbruch) {
  Rohserver server(HalbUndWarte);
  HttpsQuelle quelle = Quelle(server);
  std::stop_source stop;
  std::jthread abbrecher([&] {
    WarteAufDaten(ziel_);
    stop.request_stop();
  });
  EXPECT_EQ(Art([&] { quelle.HolenAsync("paket.zip", ziel_, stop.get_token()); }), Fehlerart::Abbruch);
}

TEST_F(HttpsQuelleRoh, AbbruchDerAbfrageIstAbbruch) {
  Rohserver server([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Warte(60s);
  });
  HttpsQuelle quelle = Quelle(server);
  std::stop_source stop;
  std::jthread abbrecher([&] {
    velmar::test::WarteBis([&] { return server.Verbindungen() > 0; });
    stop.request_stop();
  });
  EXPECT_EQ(Art([&] { quelle.ZielAsync("linux-x64", stop.get_token()); }), Fehlerart::Abbruch);
}

TEST_F(HttpsQuelleRoh, WegwerfenBrichtLaufendeDownloadsAb) {
  Rohserver server(HalbUndWarte);
  auto quelle = std::make_unique<HttpsQuelle>(server.Adresse("/"));
  std::optional<Fehlerart> art;
  std::jthread lader([&art, roh = quelle.get(), this] {
    art = Art([&] { roh->HolenAsync("paket.zip", ziel_, {}); });
  });
  WarteAufDaten(ziel_);
  quelle.reset();  // returns once the download has ended
  lader.join();
  EXPECT_EQ(art, Fehlerart::Abbruch);
}

}  // namespace
}  // namespace velmar::aktualisierung
