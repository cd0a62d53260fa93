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
    // The calls after the first fill the temporary file "stand.json.neu-{pid}-{hex}".
    fehlernaht::Plane(2, fehlernaht::Ausgang::Absturz);
    ErsetzeAtomar(t / "stand.json", "neu");
    return 0;
  });
  const long nummer = kind.Nummer();
  EXPECT_EQ(kind.Warte().code, fehlernaht::Absturzcode);
  EXPECT_EQ(test::Lies(t / "stand.json"), "alt");
  std::vector<std::string> reste;
  for (const auto& eintrag : std::filesystem::directory_iterator(t.Pfad()))
    if (eintrag.path().filename().string().starts_with("stand.json.neu-" + std::to_string(nummer) + "-"))
      reste.push_back(test::Lies(eintrag.path()));
  EXPECT_EQ(reste, std::vector<std::string>{""});
}

}  // namespace
}  // namespace velmar::dateien
