#include "Global.Aktualisierung/Ablage/Standsperre.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "Global.Aktualisierung/Aufsicht/Fassungswechsel.h"
#include "Testhilfe/TempOrdner.h"
#include "tests/Global.Aktualisierung/Vorgaben.h"

namespace velmar::aktualisierung {
namespace {

TEST(Standsperre, GleichzeitigeAenderungenGehenNichtVerloren) {
  // Two threads, as the preload and the supervision of one launcher, each with a store
  // object of its own on the same root folder (one reached through a longer path).
  test::TempOrdner tmp;
  const Ablage a(test::Vorgaben(tmp / "studio"));
  const Ablage b(test::Vorgaben(tmp / "studio" / ".." / "studio"));
  a.SchreibeStand(Stand::Neu({.Aktiv = "1.0.0.0"}));
  const auto sperre = [](const Ablage& ablage, const std::string& vorsilbe) {
    for (int i = 0; i < 100; ++i)
      Standsperre::Aendere(ablage, [&](const StandZeiger& s) {
        return Fassungswechsel::MitSperre(s, vorsilbe + std::to_string(i));
      });
  };
  std::thread erster(sperre, std::cref(a), "a");
  std::thread zweiter(sperre, std::cref(b), "b");
  erster.join();
  zweiter.join();
  const StandZeiger s = a.LiesStand();
  EXPECT_EQ(s->Aktiv, "1.0.0.0");
  EXPECT_EQ(s->Gesperrt.size(), 200u);
}

TEST(Standsperre, SchreibtNurEinenNeuenStand) {
  test::TempOrdner tmp;
  const Ablage a(test::Vorgaben(tmp / "studio"));
  // The rule returns what it got: nothing is written, not even an empty state file.
  const StandZeiger s = Standsperre::Aendere(a, [](const StandZeiger& x) { return x; });
  EXPECT_EQ(*s, Stand{});
  EXPECT_FALSE(std::filesystem::exists(a.StandDatei()));
  const StandZeiger t =
      Standsperre::Aendere(a, [](const StandZeiger& x) { return Fassungswechsel::MitSperre(x, "2.0.0.0"); });
  EXPECT_EQ(*a.LiesStand(), *t);
}

}  // namespace
}  // namespace velmar::aktualisierung
