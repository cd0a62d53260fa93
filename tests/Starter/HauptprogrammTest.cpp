#include "Starter/Hauptprogramm.h"

#include <gtest/gtest.h>

#include "Nutzerstand.h"
#include "Plattform/System.h"
#include "Starterhilfe.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::starter {
namespace {

// Without its own path the process cannot set itself up: an abnormal end, the
// text on the error stream, nothing logged.
TEST(Hauptprogramm, UnbehandelterFehlerIstAbnormalesEnde) {
  const test::FrischerNutzer frisch;
  test::TempOrdner heim;
  const test::Umgebungsvariable daten("XDG_DATA_HOME", heim.Pfad().string());
  // Windows' base folder is the known folder, whatever the environment says.
  const auto basis = system::Bekannt(system::BekannterOrdner::LokaleAnwendungsdaten).value_or(heim.Pfad()) / "Velmar";
  testing::internal::CaptureStderr();
  const int code = Hauptprogramm({"--einrichten"}, std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Eigener Pfad unbekannt.\n");
  EXPECT_EQ(code, AbnormalesEnde);
  EXPECT_NE(code, 0);
  EXPECT_FALSE(std::filesystem::exists(basis / "protokoll"));
}

}  // namespace
}  // namespace velmar::starter
