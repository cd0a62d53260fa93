// The steps of a row on several threads end as the plain loop would: the first
// failure in row order decides, whenever it happens. The steps wait for each other
// to force the order that would break a wrong implementation; every wait is bounded,
// so a wrong one fails its assertions instead of hanging.
#include "Plattform/Reihenarbeit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Plattform/Fehler.h"

namespace velmar {
namespace {

using namespace std::chrono_literals;
constexpr auto Hoechstens = 10s;

// What the steps did, shared under one lock.
class Protokoll {
 public:
  void Beginne(std::size_t stelle) {
    const std::lock_guard sperre(sperre_);
    begonnen_.insert(stelle);
    ++laufend_;
    spitze_ = std::max(spitze_, laufend_);
    faeden_.insert(std::this_thread::get_id());
    reihenfolge_.push_back(stelle);
    wecker_.notify_all();
  }
  void Beende(std::size_t stelle, bool gestoppt = false) {
    const std::lock_guard sperre(sperre_);
    beendet_.insert(stelle);
    if (gestoppt) gestoppt_.insert(stelle);
    --laufend_;
    wecker_.notify_all();
  }
  // Waits until the condition holds (on the protocol), at most Hoechstens.
  bool WarteBis(const std::function<bool(const Protokoll&)>& bedingung) {
    std::unique_lock sperre(sperre_);
    return wecker_.wait_for(sperre, Hoechstens, [&] { return bedingung(*this); });
  }
  // Waits until the step's stop token is signalled, at most Hoechstens.
  bool WarteAufStop(std::stop_token stop) {
    std::unique_lock sperre(sperre_);
    return wecker_.wait_for(sperre, stop, Hoechstens, [] { return false; }), stop.stop_requested();
  }

  std::set<std::size_t> begonnen_, beendet_, gestoppt_;
  std::set<std::thread::id> faeden_;
  std::vector<std::size_t> reihenfolge_;
  int laufend_ = 0, spitze_ = 0;

 private:
  std::mutex sperre_;
  std::condition_variable_any wecker_;
};

TEST(Reihenarbeit, DerErsteFehlerDerReiheEntscheidetAuchWennEinSpaetererFrueherKommt) {
  struct Fall {
    std::size_t gleichzeitig, frueh, spaet;
    bool fruehWirft, spaetWirft;
  };
  for (const Fall fall : {Fall{1, 3, 5, false, false}, Fall{2, 3, 5, false, false}, Fall{8, 3, 9, false, true},
                          Fall{8, 3, 9, true, false}, Fall{4, 0, 1, false, false}}) {
    SCOPED_TRACE("gleichzeitig " + std::to_string(fall.gleichzeitig) + ", früh " + std::to_string(fall.frueh) +
                 (fall.fruehWirft ? " wirft" : "") + ", spät " + std::to_string(fall.spaet) +
                 (fall.spaetWirft ? " wirft" : ""));
    Protokoll p;
    const auto scheitere = [](bool wirft, const std::string& text) -> Fehlermeldung {
      if (wirft) throw Fehler(Fehlerart::EinAusgabe, text);
      return text;
    };
    const Reihenschritt schritt = [&](std::size_t stelle, std::stop_token) -> Fehlermeldung {
      p.Beginne(stelle);
        if (stelle == fall.frueh) {
        // The earlier failure comes last, once the later one is in (on one thread it never is).
        if (fall.gleichzeitig > 1) {
          EXPECT_TRUE(p.WarteBis([&](const Protokoll& q) { return q.beendet_.contains(fall.spaet); }));
        }
        p.Beende(stelle);
        return scheitere(fall.fruehWirft, "früh");
      }
      p.Beende(stelle);
      if (stelle == fall.spaet) return scheitere(fall.spaetWirft, "spät");
      return {};
    };

    Fehlermeldung ergebnis;
    std::string geworfen;
    try {
      ergebnis = ErledigeInReihe(20, fall.gleichzeitig, schritt, {});
    } catch (const Fehler& f) {
      EXPECT_EQ(f.Art(), Fehlerart::EinAusgabe);
      geworfen = f.what();
    }
    if (fall.fruehWirft) {
      EXPECT_EQ(geworfen, "früh");
    } else {
      EXPECT_EQ(ergebnis, "früh");
      EXPECT_EQ(geworfen, "");
    }
    // Every step before the failure ran to its end; everything started has ended.
    for (std::size_t stelle = 0; stelle < fall.frueh; ++stelle) EXPECT_TRUE(p.beendet_.contains(stelle)) << stelle;
    EXPECT_EQ(p.begonnen_, p.beendet_);
    if (fall.gleichzeitig == 1) {
      EXPECT_EQ(*p.begonnen_.rbegin(), fall.frueh);
    }
  }
}

TEST(Reihenarbeit, SchritteHinterDemFehlerWerdenGestopptUndSpaetereBeginnenNicht) {
  Protokoll p;
  // Four threads: the failing step 2, and steps 5, 6 and 7 that would run until stopped.
  const Reihenschritt schritt = [&](std::size_t stelle, std::stop_token stop) -> Fehlermeldung {
    p.Beginne(stelle);
    if (stelle == 2) {
      EXPECT_TRUE(p.WarteBis([](const Protokoll& q) { return q.begonnen_.contains(7); }));
      p.Beende(stelle);
      return "zwei";
    }
    const bool gestoppt = stelle >= 5 && p.WarteAufStop(stop);
    p.Beende(stelle, gestoppt);
    return stelle >= 5 ? Fehlermeldung("hätte weiterlaufen sollen") : Fehlermeldung();
  };
  EXPECT_EQ(ErledigeInReihe(50, 4, schritt, {}), "zwei");
  EXPECT_EQ(p.begonnen_, (std::set<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(p.gestoppt_, (std::set<std::size_t>{5, 6, 7}));
  EXPECT_EQ(p.begonnen_, p.beendet_);
}

TEST(Reihenarbeit, DerAbbruchDesAufrufersStopptJedenSchritt) {
  Protokoll p;
  std::stop_source abbruch;
  const Reihenschritt schritt = [&](std::size_t stelle, std::stop_token stop) -> Fehlermeldung {
    p.Beginne(stelle);
    const bool gestoppt = p.WarteAufStop(stop);
    p.Beende(stelle, gestoppt);
    if (gestoppt) WirfAbbruch();
    return {};
  };
  std::jthread abbrecher([&] {
    if (p.WarteBis([](const Protokoll& q) { return q.laufend_ == 3; })) abbruch.request_stop();
  });
  try {
    static_cast<void>(ErledigeInReihe(50, 3, schritt, abbruch.get_token()));
    ADD_FAILURE() << "kein Abbruch";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Abbruch);
  }
  EXPECT_EQ(p.begonnen_, (std::set<std::size_t>{0, 1, 2}));
  EXPECT_EQ(p.gestoppt_, p.begonnen_);
  EXPECT_EQ(p.begonnen_, p.beendet_);
}

TEST(Reihenarbeit, SovieleSchritteZugleichWieErlaubtJederEinmal) {
  for (const std::size_t gleichzeitig : {1u, 3u, 8u}) {
    SCOPED_TRACE(gleichzeitig);
    Protokoll p;
    const Reihenschritt schritt = [&](std::size_t stelle, std::stop_token) -> Fehlermeldung {
      p.Beginne(stelle);
      // The first steps meet: as many as may run at once do.
      if (stelle < gleichzeitig) {
        EXPECT_TRUE(p.WarteBis([&](const Protokoll& q) { return q.spitze_ == static_cast<int>(gleichzeitig); }));
      }
      p.Beende(stelle);
      return {};
    };
    EXPECT_EQ(ErledigeInReihe(40, gleichzeitig, schritt, {}), Fehlermeldung());
    EXPECT_EQ(p.spitze_, static_cast<int>(gleichzeitig));
    EXPECT_EQ(p.faeden_.size(), gleichzeitig);
    EXPECT_EQ(p.reihenfolge_.size(), 40u);
    EXPECT_EQ(p.begonnen_.size(), 40u);
    // One thread: the plain loop on the caller's thread, in row order.
    if (gleichzeitig == 1) {
      EXPECT_EQ(*p.faeden_.begin(), std::this_thread::get_id());
      EXPECT_TRUE(std::is_sorted(p.reihenfolge_.begin(), p.reihenfolge_.end()));
    }
  }
}

}  // namespace
}  // namespace velmar
