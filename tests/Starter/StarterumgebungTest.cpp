/*
 * Checks the parts of the launcher environment that do not depend on the platform: the launcher's
 * file name, the field defaults and the environment variables that shorten its waiting times. The
 * first two build the structure directly with a few fields set, while the last goes through
 * Eigene, which reads the variables anew at each call. The variables are set by scoped objects, so
 * they must be alive when Eigene runs.
 */
#include "Starter/Starterumgebung.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "Starterhilfe.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::starter {
namespace {

// The Rid field decides the name, not the system the test runs on, so all four cases hold on every
// platform.
TEST(Starterumgebung, StarterMitEndungNurUnterWindows) {
  for (const auto& [rid, name] : std::initializer_list<std::pair<const char*, const char*>>{
           {"win-x64", "velmar.exe"}, {"win-arm64", "velmar.exe"}, {"linux-x64", "velmar"}, {"osx-arm64", "velmar"}}) {
    const Starterumgebung umgebung{.Basis = "/b", .Rid = rid};
    EXPECT_EQ(umgebung.Starter(), std::filesystem::path("/b") / name) << rid;
  }
}

TEST(Starterumgebung, VorgabenDerFelder) {
  const Starterumgebung umgebung{.Basis = "/b"};
  EXPECT_TRUE(umgebung.Registry);
  EXPECT_EQ(umgebung.Klassen, "Software\\Classes");
  EXPECT_EQ(umgebung.Deinstallation, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
  EXPECT_EQ(umgebung.Takt, std::chrono::seconds(1));
  EXPECT_EQ(umgebung.Neustartabstand, std::chrono::seconds(2));
  EXPECT_EQ(umgebung.Vorladefrist, std::chrono::seconds(30));
  // A program that does not exist must be reported by the return value, not by an exception.
  EXPECT_FALSE(umgebung.Nebenstart("/gibt/es/nicht", {}));
}

TEST(Starterumgebung, PruefhakenVerkuerzenNurUndNurMitZiffern) {
  using std::chrono::milliseconds;
  // Eigene needs a check function; this one does nothing, as only the durations matter here.
  const auto keine = [](aktualisierung::Paketdatei&, const aktualisierung::FassungsAuftrag&, const std::string&,
                        const std::string&) -> std::optional<std::string> { return std::nullopt; };
  // A value counts only if it is all digits, and the default of one second is the upper bound:
  // "999" gives 999 ms, "5000" stays at 1 s. Signs, blanks, units and a number too large for 64
  // bits leave the default in place.
  const std::vector<std::pair<std::string, Dauer>> faelle{
      {"20", milliseconds(20)},    {"0", Dauer::zero()},       {"999", milliseconds(999)},
      {"5000", std::chrono::seconds(1)},  // never longer than the default
      {"", std::chrono::seconds(1)},      {"-5", std::chrono::seconds(1)},   {"1e3", std::chrono::seconds(1)},
      {" 20", std::chrono::seconds(1)},   {"20ms", std::chrono::seconds(1)},
      {"99999999999999999999", std::chrono::seconds(1)},
  };
  for (const auto& [wert, takt] : faelle) {
    const test::Umgebungsvariable variable("VELMAR_TAKT_MS", wert);
    EXPECT_EQ(Starterumgebung::Eigene(keine).Takt, takt) << "„" << wert << "“";
  }
  const test::Umgebungsvariable abstand("VELMAR_NEUSTARTABSTAND_MS", "7");
  const test::Umgebungsvariable frist("VELMAR_VORLADEFRIST_MS", "300");
  const auto umgebung = Starterumgebung::Eigene(keine);
  EXPECT_EQ(umgebung.Neustartabstand, milliseconds(7));
  EXPECT_EQ(umgebung.Vorladefrist, milliseconds(300));
}

}  // namespace
}  // namespace velmar::starter
