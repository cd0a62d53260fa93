#include "Plattform/Zeitzone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Testhilfe/Umgebung.h"

namespace velmar::system {
namespace {

bool Enthaelt(const std::vector<std::string>& umgebung, const std::string& eintrag) {
  return std::find(umgebung.begin(), umgebung.end(), eintrag) != umgebung.end();
}

// Children get the environment as it is now, its text as UTF-8 on every system.
TEST(Kindumgebung, GibtDieUmgebungDesProzessesJetzt) {
  {
    const test::Umgebungswert probe("VELMAR_PROBE", "Grüße – 東京");
    EXPECT_TRUE(Enthaelt(Kindumgebung(), "VELMAR_PROBE=Grüße – 東京"));
  }
  for (const std::string& eintrag : Kindumgebung()) EXPECT_FALSE(eintrag.starts_with("VELMAR_PROBE=")) << eintrag;
}

}  // namespace
}  // namespace velmar::system
