#include "Plattform/Unterprozess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <stop_token>
#include <thread>

#include "Unterprozesshilfe.h"

namespace velmar::system {
namespace {

using namespace std::chrono_literals;

TEST(Unterprozess, LiestBeideStroemeZeilenweise) {
  Zeilen zeilen;
  Startauftrag a = Auftrag({"--aus", "eins", "--fehler", "zwei", "--aus", "drei\r", "--aus", "vier"});
  a.AusgabeLesen = true;
  Unterprozess p = Unterprozess::Starte(a, zeilen.Empfang());
  EXPECT_EQ(WarteAufEnde(p), 0);
  p.Beende(false, 5s);
  std::lock_guard halt(zeilen.sperre);
  // Each stream keeps its order; between the two the order of arrival is the system's.
  std::vector<std::string> aus;
  std::copy_if(zeilen.liste.begin(), zeilen.liste.end(), std::back_inserter(aus),
               [](const std::string& z) { return z != "zwei"; });
  EXPECT_EQ(aus, (std::vector<std::string>{"eins", "drei", "vier"}));
  EXPECT_EQ(zeilen.liste.size(), 4u);
}

TEST(Unterprozess, DieFristNachDemToetenIstEineGrenze) {
  // A zero wait returns at once; a child not reaped by then is reaped in the background.
  Unterprozess p = Unterprozess::Starte(Auftrag({"--haenge"}));
  const auto anfang = std::chrono::steady_clock::now();
  p.Beende(false, 0ms);
  EXPECT_LT(std::chrono::steady_clock::now() - anfang, 1s);
  EXPECT_FALSE(p.Laeuft());
}

TEST(Unterprozess, DasEndeWecktDasWartenEinBeendetesNie) {
  // A long wait that the end cuts short: the child ends while the wait is on.
  Unterprozess p = Unterprozess::Starte(Auftrag({"--warte", "200", "--code", "3"}));
  const auto anfang = std::chrono::steady_clock::now();
  EXPECT_TRUE(p.WarteAufEnde(60s, {}));
  EXPECT_LT(std::chrono::steady_clock::now() - anfang, 30s);
  EXPECT_EQ(p.Exitcode(), 3);
  // Ended before the wait began: no wake, the wait takes its time (and never spins).
  EXPECT_FALSE(p.WarteAufEnde(30ms, {}));
  EXPECT_FALSE(p.DurchUnterbrechung());

  // The cancellation ends the wait at once, also for a child that runs on.
  // Nothing on both systems shows that the wait has begun (Testhilfe/Faden.h does on
  // Linux): a pause lets the cancellation come inside it as a rule, and one that comes
  // first ends the wait the same way, so the pause never decides the outcome.
  Unterprozess haengt = Unterprozess::Starte(Auftrag({"--haenge"}));
  std::stop_source abbruch;
  std::thread bricht([&] {
    std::this_thread::sleep_for(100ms);
    abbruch.request_stop();
  });
  EXPECT_FALSE(haengt.WarteAufEnde(60s, abbruch.get_token()));
  bricht.join();
  EXPECT_TRUE(haengt.Laeuft());
  EXPECT_FALSE(haengt.WarteAufEnde(60s, abbruch.get_token()));
}

}  // namespace
}  // namespace velmar::system
