#include "Plattform/Unterprozess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>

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

}  // namespace
}  // namespace velmar::system
