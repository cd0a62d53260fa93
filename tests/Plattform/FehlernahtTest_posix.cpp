// A planned crash ends the process at the counted call itself: nothing after it
// runs, no clean-up either (what a power cut or a kill leaves).
#include "Plattform/Fehlernaht.h"

#include <gtest/gtest.h>

#include "Plattform/Dateien.h"
#include "Testhilfe/Dateisystem.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::dateien {
namespace {

TEST(Fehlernaht, AbsturzEndetDenProzessOhneAufraeumen) {
  if (!fehlernaht::Eingebaut()) GTEST_SKIP() << "Ohne Fehlernaht gebaut.";
  test::TempOrdner t;
  test::Schreibe(t / "stand.json", "alt");
  test::Kind kind([&] {
    // The second call writes the new content into "stand.json.neu".
    fehlernaht::Plane(2, fehlernaht::Ausgang::Absturz);
    ErsetzeAtomar(t / "stand.json", "neu");
    return 0;
  });
  EXPECT_EQ(kind.Warte().code, fehlernaht::Absturzcode);
  EXPECT_EQ(test::Lies(t / "stand.json"), "alt");
  EXPECT_EQ(test::Lies(t / "stand.json.neu"), "");
}

}  // namespace
}  // namespace velmar::dateien
