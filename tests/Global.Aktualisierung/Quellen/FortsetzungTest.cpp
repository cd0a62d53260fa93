// Downloads that break and continue: what a server answers to the request for the
// rest decides whether the kept bytes are built on, and nothing but the bytes of
// one version of the file ever ends up in the target.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Bereichsdiener.h"
#include "Plattform/Sha256.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/Rohserver.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using velmar::test::Bereichsdiener;
using velmar::test::Inhalt;
using velmar::test::Lies;
using velmar::test::Rohserver;
using velmar::test::Rohverbindung;
using velmar::test::TempOrdner;

std::string ShaVon(const std::string& daten) {
  Sha256 sha;
  sha.Fuege(daten.data(), daten.size());
  return sha.HexText();
}

bool Enthaelt(const std::string& text, const std::string& teil) { return text.find(teil) != std::string::npos; }

class Fortsetzung : public ::testing::Test {
 protected:
  static constexpr HttpsFristen Sofort{.Abfrage = 30s, .Stillstand = 60s, .Versuche = 3, .Pause = 1ms};

  Fortsetzung() {
    weise_.Merkdatei = merkdatei_;
    weise_.Pruefsumme = true;
    weise_.Fortschritt = [this](std::uint64_t fertig, std::uint64_t gesamt) { fortschritt_.emplace_back(fertig, gesamt); };
  }

  // From a source of its own, as a command has one.
  Holergebnis Hole(const Rohserver& server, HttpsFristen fristen = Sofort) {
    HttpsQuelle quelle(server.Adresse("/"), std::nullopt, fristen);
    return quelle.HoleAsync("paket", ziel_, weise_, {});
  }
  Holergebnis Hole(Bereichsdiener& diener, HttpsFristen fristen = Sofort) {
    const Rohserver server([&](Rohverbindung& v) { diener(v); });
    return Hole(server, fristen);
  }

  TempOrdner arbeit_;
  const fs::path ziel_ = arbeit_ / "laden-1.0.0.0.paket";
  const fs::path merkdatei_ = arbeit_ / "laden-1.0.0.0.merkmal";
  Holweise weise_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> fortschritt_;
};

// The first answer breaks at 60 % of 100,000 bytes; the server's answer to the
// request for the rest decides what happens next.
TEST_F(Fortsetzung, WasDerServerAufDieFrageNachDemRestAntwortet) {
  using Art = Bereichsdiener::Art;
  struct Fall {
    const char* name;
    Art art;
    bool dateiGeaendert;
    std::size_t anfragen;      // in all
    std::uint64_t gesendet;    // body bytes in all
  };
  const Fall faelle[] = {
      {"ehrlich: nur der Rest", Art::Ehrlich, false, 2, 100000},
      {"kennt keine Bereiche: alles neu", Art::OhneBereiche, false, 2, 160000},
      {"416: von vorn", Art::Immer416, false, 3, 160000},
      {"Datei dazwischen geändert: die neue ganz", Art::Ehrlich, true, 2, 160000},
      // (What the server wrote of a refused answer before the client closed is not counted.)
      {"206 mit fremdem Merkmal: von vorn", Art::FremdesMerkmal, false, 3, 0},
      {"206 ab einer anderen Stelle: von vorn", Art::FalscherAnfang, false, 3, 0},
      {"206 mit anderer Gesamtlänge: von vorn", Art::LaengeGelogen, false, 3, 0},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Bereichsdiener diener(Inhalt(100000), fall.art);
    diener.abreissenNach = 60000;
    if (fall.dateiGeaendert) {
      diener.wechselVor = 1;
      diener.neu = Inhalt(100000, 1);
    }
    const std::string erwartet = fall.dateiGeaendert ? diener.neu : diener.datei;
    const Holergebnis ergebnis = Hole(diener);
    EXPECT_TRUE(ergebnis.Geholt());
    EXPECT_TRUE(Lies(ziel_) == erwartet);
    EXPECT_EQ(ergebnis.Sha256, ShaVon(erwartet));
    EXPECT_FALSE(fs::exists(merkdatei_));
    const std::vector<std::string> anfragen = diener.Anfragen();
    EXPECT_EQ(anfragen.size(), fall.anfragen);
    if (fall.gesendet > 0) {
      EXPECT_EQ(diener.Gesendet(), fall.gesendet);
    }
    ASSERT_GE(anfragen.size(), 2u);
    EXPECT_TRUE(Enthaelt(anfragen[1], "Range: bytes=60000-\r\nIf-Range: \"v1\"\r\n")) << anfragen[1];
    EXPECT_FALSE(Enthaelt(anfragen.back(), "Range:") && fall.anfragen == 3) << anfragen.back();
    EXPECT_EQ(fortschritt_.back(), (std::pair<std::uint64_t, std::uint64_t>{100000, 100000}));
  }
}

// A download that breaks at every try keeps its bytes and its validator; the next
// command continues from them, and the checksum covers the kept bytes read once.
TEST_F(Fortsetzung, UeberBefehleHinweg) {
  Bereichsdiener diener(Inhalt(100000));
  diener.abreissenNach = 20000;
  diener.abreissend = 4;
  const Rohserver server([&](Rohverbindung& v) { diener(v); });
  const Holergebnis erster = Hole(server);
  EXPECT_EQ(erster.Ausgang, Holausgang::Gescheitert);
  EXPECT_TRUE(erster.Fortsetzbar);
  EXPECT_TRUE(Lies(ziel_) == diener.datei.substr(0, 80000));
  EXPECT_TRUE(fs::exists(merkdatei_));

  fortschritt_.clear();
  const Holergebnis zweiter = Hole(server);
  EXPECT_TRUE(zweiter.Geholt());
  EXPECT_TRUE(Lies(ziel_) == diener.datei);
  EXPECT_EQ(zweiter.Sha256, ShaVon(diener.datei));
  EXPECT_EQ(diener.Anfragen().size(), 5u);
  EXPECT_TRUE(Enthaelt(diener.Anfragen().back(), "Range: bytes=80000-\r\n"));
  EXPECT_EQ(diener.Gesendet(), 100000u);
  // The display continues from the bytes kept.
  ASSERT_FALSE(fortschritt_.empty());
  EXPECT_EQ(fortschritt_.front(), (std::pair<std::uint64_t, std::uint64_t>{80000, 100000}));

  // Kept bytes of another file, or without a validator file, are no beginning.
  Bereichsdiener anderer(Inhalt(50000, 3));
  velmar::test::Schreibe(ziel_, "fremd");
  velmar::test::Schreibe(merkdatei_, "http://127.0.0.1:1/anders\n\"v1\"\n");
  EXPECT_TRUE(Hole(anderer).Geholt());
  EXPECT_TRUE(Lies(ziel_) == anderer.datei);
  EXPECT_FALSE(Enthaelt(anderer.Anfragen().front(), "Range:"));
}

TEST_F(Fortsetzung, OhneMerkmalWirdVonVornGeholtUndNichtsBehalten) {
  Bereichsdiener diener(Inhalt(100000));
  diener.merkmal.clear();
  diener.abreissenNach = 60000;
  EXPECT_TRUE(Hole(diener).Geholt());
  EXPECT_TRUE(Lies(ziel_) == diener.datei);
  EXPECT_FALSE(Enthaelt(diener.Anfragen().back(), "Range:"));

  diener.abreissend = 10;
  const Holergebnis ergebnis = Hole(diener);
  EXPECT_EQ(ergebnis.Ausgang, Holausgang::Gescheitert);
  EXPECT_FALSE(ergebnis.Fortsetzbar);
  EXPECT_FALSE(fs::exists(merkdatei_));
}

// A server that stops sending: the stall is a break like any other, tried again
// for the rest; one that stays silent at every try is reported as such.
TEST_F(Fortsetzung, Stillstand) {
  // A stall limit well above a busy machine's pauses, one further try.
  const HttpsFristen kurz{.Abfrage = 30s, .Stillstand = 400ms, .Versuche = 1, .Pause = 1ms};
  Bereichsdiener diener(Inhalt(100000));
  bool erste = true;
  Rohserver server([&](Rohverbindung& v) {
    if (!std::exchange(erste, false)) return diener(v);
    // Half the file, then silence until the client gives up on it.
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 100000\r\n\r\n" + diener.datei.substr(0, 50000));
    v.WarteAufSchluss();
  });
  {
    HttpsQuelle quelle(server.Adresse("/"), std::nullopt, kurz);
    // The stalled request is not among the server's: it answers the second one.
    const Holergebnis ergebnis = quelle.HoleAsync("paket", ziel_, weise_, {});
    EXPECT_TRUE(ergebnis.Geholt());
    EXPECT_TRUE(Lies(ziel_) == diener.datei);
    ASSERT_EQ(diener.Anfragen().size(), 1u);
    EXPECT_TRUE(Enthaelt(diener.Anfragen().front(), "Range: bytes=50000-\r\n"));
  }

  Rohserver stumm([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 100\r\n\r\nabc");
    v.WarteAufSchluss();
  });
  HttpsQuelle quelle(stumm.Adresse("/"), std::nullopt, kurz);
  const Holergebnis ergebnis = quelle.HoleAsync("paket", ziel_, weise_, {});
  EXPECT_EQ(ergebnis.Ausgang, Holausgang::Stillstand);
  EXPECT_TRUE(ergebnis.Fortsetzbar);
  EXPECT_EQ(stumm.Verbindungen(), 2);
}

TEST_F(Fortsetzung, AbbruchBehaeltDieBytesFuerSpaeter) {
  Rohserver server([](Rohverbindung& v) {
    v.LiesAnfrage();
    v.Sende("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 100\r\n\r\nabc");
    v.WarteAufSchluss();
  });
  HttpsQuelle quelle(server.Adresse("/"), std::nullopt, Sofort);
  std::stop_source stop;
  weise_.Fortschritt = [&](std::uint64_t, std::uint64_t) { stop.request_stop(); };
  try {
    quelle.HoleAsync("paket", ziel_, weise_, stop.get_token());
    ADD_FAILURE() << "nicht abgebrochen";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Abbruch);
  }
  EXPECT_EQ(Lies(ziel_), "abc");
  EXPECT_TRUE(fs::exists(merkdatei_));
}

// nginx's own answers to the request for the rest, through a relay that breaks the
// first connection of each command: the kept bytes are continued while the file is
// the same, and a file replaced between two commands comes anew, whole.
TEST_F(Fortsetzung, MitNginx) {
  TempOrdner baum;
  const std::string alt = Inhalt(400000), neu = Inhalt(300000, 5);
  velmar::test::Schreibe(baum / "paket", alt);
  const velmar::test::Nginx server(baum.Pfad());
  const HttpsFristen einmal{.Abfrage = 30s, .Stillstand = 60s, .Versuche = 0, .Pause = 1ms};
  // One relay for all commands (the kept bytes belong to its address): the next
  // connection breaks after `bruch` bytes, and `gesendet` counts what came through.
  std::mutex sperre;
  std::uint64_t bruch = UINT64_MAX, gesendet = 0;
  int laufend = 0;
  Rohserver relais([&](Rohverbindung& v) {
    std::uint64_t frei = UINT64_MAX, durch = 0;
    {
      const std::lock_guard halt(sperre);
      frei = std::exchange(bruch, UINT64_MAX);
      ++laufend;
    }
    v.Leite(server.HttpPort(), "", frei, &durch);
    const std::lock_guard halt(sperre);
    gesendet += durch;
    --laufend;
  });
  const auto hole = [&](std::uint64_t naechsterBruch, HttpsFristen fristen) {
    {
      const std::lock_guard halt(sperre);
      bruch = naechsterBruch;
      gesendet = 0;
    }
    const Holergebnis ergebnis = HttpsQuelle(relais.Adresse("/"), std::nullopt, fristen).HoleAsync("paket", ziel_, weise_, {});
    // The source is gone, its connections closed: the relay counts them once they end.
    EXPECT_TRUE(velmar::test::WarteBis([&] {
      const std::lock_guard halt(sperre);
      return laufend == 0;
    }));
    const std::lock_guard halt(sperre);
    return std::pair{ergebnis, gesendet};
  };
  // Bytes of the answer's head come first: the break lands inside the body.
  const auto [abgerissen, erstes] = hole(100000, einmal);
  EXPECT_EQ(abgerissen.Ausgang, Holausgang::Gescheitert);
  ASSERT_TRUE(abgerissen.Fortsetzbar);
  const std::uint64_t behalten = fs::file_size(ziel_);
  EXPECT_TRUE(behalten > 0 && behalten < erstes);

  // The same file: only the rest.
  const auto [fortgesetzt, zweites] = hole(UINT64_MAX, einmal);
  EXPECT_TRUE(fortgesetzt.Geholt());
  EXPECT_TRUE(Lies(ziel_) == alt);
  EXPECT_EQ(fortgesetzt.Sha256, ShaVon(alt));
  EXPECT_LT(zweites, alt.size() - behalten + 1000);

  // Broken again, then the file is replaced (another length and time, so another
  // ETag): nginx answers the If-Range with the new file whole.
  ASSERT_TRUE(hole(100000, einmal).first.Fortsetzbar);
  velmar::test::Schreibe(baum / "paket", neu);
  fs::last_write_time(baum / "paket", fs::last_write_time(baum / "paket") + std::chrono::hours(1));
  const auto [erneuert, drittes] = hole(UINT64_MAX, einmal);
  EXPECT_TRUE(erneuert.Geholt());
  EXPECT_TRUE(Lies(ziel_) == neu);
  EXPECT_EQ(erneuert.Sha256, ShaVon(neu));
  EXPECT_GE(drittes, neu.size());
}

}  // namespace
}  // namespace velmar::aktualisierung
