// Steps that may hang, on a worker the waiting side can leave behind: what ends is
// handed over whole, what hangs is left to finish alone and frees its worker, and a
// cancellation ends the wait at once. A watched file reads as the same file.
#include "Plattform/Lesewache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "Plattform/Fehler.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::dateien {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A step that waits until the test lets it go: what it needs it owns.
struct Riegel {
  std::promise<void> offen;
  std::shared_future<void> warte = offen.get_future().share();
  std::promise<void> begonnen;
};

TEST(Lesewache, WasEndetKommtGanzZurueck) {
  auto ergebnis = std::make_shared<int>(0);
  EXPECT_TRUE(Lesewache::Abwarten([ergebnis] { *ergebnis = 42; }, {1h, {}}));
  EXPECT_EQ(*ergebnis, 42);
  try {
    Lesewache::Abwarten([] { throw Fehler(Fehlerart::Zugriff, "verweigert"); }, {1h, {}});
    ADD_FAILURE() << "kein Fehler";
  } catch (const Fehler& fehler) {
    EXPECT_EQ(fehler.Art(), Fehlerart::Zugriff);
    EXPECT_STREQ(fehler.what(), "verweigert");
  }
  std::stop_source schon;
  schon.request_stop();
  EXPECT_THROW(Lesewache::Abwarten([] {}, {1h, schon.get_token()}), Fehler);
}

TEST(Lesewache, WasHaengtBleibtZurueckUndRaeumtSelbstAuf) {
  struct Fall {
    const char* name;
    std::chrono::milliseconds stillstand;
    bool abbrechen;
  };
  for (const Fall& fall : {Fall{"Stillstand", 20ms, false}, Fall{"Abbruch", 1h, true}}) {
    SCOPED_TRACE(fall.name);
    auto riegel = std::make_shared<Riegel>();
    std::stop_source abbruch;
    std::jthread abbrecher;
    if (fall.abbrechen) {
      abbrecher = std::jthread([&] {
        riegel->begonnen.get_future().wait();
        abbruch.request_stop();
      });
    }
    auto ende = std::async(std::launch::async, [&] {
      return Lesewache::Abwarten(
          [riegel] {
            riegel->begonnen.set_value();
            riegel->warte.wait();
          },
          {fall.stillstand, abbruch.get_token()});
    });
    ASSERT_EQ(ende.wait_for(60s), std::future_status::ready);
    if (fall.abbrechen) {
      EXPECT_THROW(ende.get(), Fehler);
    } else {
      EXPECT_FALSE(ende.get());
    }
    EXPECT_EQ(Lesewache::Zurueckgelassen(), 1u);
    riegel->offen.set_value();
    EXPECT_TRUE(test::WarteBis([] { return Lesewache::Zurueckgelassen() == 0; }));
    // The worker serves again.
    EXPECT_TRUE(Lesewache::Abwarten([] {}, {1h, {}}));
  }
}

TEST(Lesewache, EineBewachteDateiLiestSichWieSie) {
  test::TempOrdner t;
  std::string inhalt(300'000, '\0');
  for (std::size_t i = 0; i < inhalt.size(); ++i) inhalt[i] = static_cast<char>(i * 31 + i / 251);
  test::Schreibe(t / "datei", inhalt);
  Deskriptor datei = OeffneZumLesen(t / "datei");
  datei.Bewache({1h, {}});
  // Pieces from the position on, and at places, from several threads at once.
  std::string gelesen(inhalt.size(), '\0');
  std::size_t stelle = 0;
  while (const std::size_t n = datei.Lies(gelesen.data() + stelle, std::min<std::size_t>(7'777, gelesen.size() - stelle), t / "datei"))
    stelle += n;
  EXPECT_EQ(stelle, inhalt.size());
  EXPECT_TRUE(gelesen == inhalt);
  std::vector<std::jthread> leser;
  std::vector<std::string> stuecke(8);
  for (std::size_t i = 0; i < stuecke.size(); ++i) {
    leser.emplace_back([&, i] {
      stuecke[i].resize(10'000);
      stuecke[i].resize(datei.LiesAn(i * 30'000, stuecke[i].data(), stuecke[i].size(), t / "datei"));
    });
  }
  leser.clear();
  for (std::size_t i = 0; i < stuecke.size(); ++i) EXPECT_EQ(stuecke[i], inhalt.substr(i * 30'000, 10'000)) << i;
  char rest[16];
  EXPECT_EQ(datei.LiesAn(inhalt.size(), rest, sizeof rest, t / "datei"), 0u);
  EXPECT_FALSE(datei.Stillgestanden());
}

}  // namespace
}  // namespace velmar::dateien
