// The launcher log written by two forked processes at once (fork is POSIX's; the
// same is proven on every system with launcher processes, VelmarProzessTest.cpp).

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "Starter/Starterprotokoll.h"
#include "Starterhilfe.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::starter {
namespace {

class MeldeAusKindern : public testing::Test {
 protected:
  std::filesystem::path Log() const { return basis_ / "protokoll" / "starter.log"; }

  test::TempOrdner basis_;
  const Starterumgebung umgebung_{.Basis = basis_.Pfad()};
  const Starterprotokoll protokoll_{umgebung_};
};

TEST_F(MeldeAusKindern, ZweiProzesseZugleich) {
  // The file exists already, so both writers only append.
  testing::internal::CaptureStderr();
  protokoll_.Melde("anfang");
  testing::internal::GetCapturedStderr();
  constexpr int Eintraege = 300;
  const auto text = [](char kind, int i) { return std::string(1, kind) + std::to_string(i) + std::string(1500, kind); };  // below the log's bound

  std::vector<std::unique_ptr<test::Kind>> kinder;
  for (char kind : {'a', 'b'}) {
    kinder.push_back(std::make_unique<test::Kind>(
        [&, kind] {
          for (int i = 0; i < Eintraege; ++i) protokoll_.Melde(text(kind, i));
          return 0;
        },
        true));
  }
  for (const auto& kind : kinder) EXPECT_EQ(kind->Warte().code, 0);

  std::set<std::string> erwartet{"anfang"};
  for (char kind : {'a', 'b'})
    for (int i = 0; i < Eintraege; ++i) erwartet.insert(text(kind, i));
  const auto eintraege = test::LiesProtokoll(test::Lies(Log()));
  for (const auto& eintrag : eintraege) EXPECT_EQ(erwartet.count(eintrag.Text), 1u) << eintrag.Text.substr(0, 40);
  // Without a competing lock on the file nothing is dropped here.
  EXPECT_EQ(eintraege.size(), 2u * Eintraege + 1);
}

}  // namespace
}  // namespace velmar::starter
