#include "Starter/Hauptprogramm.h"

#include <gtest/gtest.h>

#include "Nutzer.h"
#include "Plattform/Pfadtext.h"
#include "Starterhilfe.h"

namespace velmar::starter {
namespace {

// Without its own path the process cannot set itself up: an abnormal end, the
// text on the error stream, nothing logged.
TEST(Hauptprogramm, UnbehandelterFehlerIstAbnormalesEnde) {
  const test::Nutzer nutzer;
  const test::Umgebungsvariable daten("XDG_DATA_HOME", dateien::Utf8(nutzer.Daten()));
  testing::internal::CaptureStderr();
  const int code = Hauptprogramm({"--einrichten"}, std::nullopt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Eigener Pfad unbekannt.\n");
  EXPECT_EQ(code, AbnormalesEnde);
  EXPECT_NE(code, 0);
  EXPECT_FALSE(std::filesystem::exists(nutzer.Basis() / "protokoll"));
}

}  // namespace
}  // namespace velmar::starter
