// Setting the launcher up over one that runs: the running program keeps its file
// (POSIX: the old file without a name; Windows: moved aside to "velmar.exe.alt-…"),
// the base folder holds the new launcher whole, and what was moved aside goes with
// the first command after the old launcher has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Global.Paketvertrag/Namen.h"
#include "Plattform/System.h"
#include "Starter/Starterbefehle.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Testprodukt.h"

namespace velmar::starter {
namespace {

namespace fs = std::filesystem;
using test::Lies;

std::vector<std::string> Beiseite(const fs::path& starter) {
  std::vector<std::string> namen;
  for (const auto& eintrag : fs::directory_iterator(starter.parent_path())) {
    const std::string name = eintrag.path().filename().string();
    if (name.starts_with(starter.filename().string() + ".")) namen.push_back(name);
  }
  return namen;
}

TEST(Einrichtung, UeberEinenLaufendenStarter) {
  test::TempOrdner basis;
  Starterbefehle befehle(Starterumgebung{
      .Basis = basis / "Velmar",
      .Orte = {.Startmenue = basis / "Start", .Desktop = basis / "Desktop", .Anwendungen = basis / "anwendungen",
               .Konfiguration = basis / "konfiguration"},
      .Rid = aktualisierung::Rid::Eigene(),
      .Registry = false});
  fs::create_directories(befehle.Umgebung().Basis);
  const fs::path starter = befehle.Umgebung().Starter();
  fs::copy_file(test::Testprodukt(), starter);
  // The new launcher: another program file of the same kind, bytes of its own at the end.
  const fs::path neu = basis / "Downloads" / starter.filename();
  fs::create_directories(neu.parent_path());
  fs::copy_file(test::Testprodukt(), neu);
  test::Schreibe(basis / "anhang", std::string(64, 'n'));
  {
    std::ofstream(neu, std::ios::binary | std::ios::app) << Lies(basis / "anhang");
  }
  auto laufend = std::make_unique<test::Kind>(test::Aufruf{.argumente = {starter.string(), "--warte", "60000"}});
  ASSERT_TRUE(laufend->Laeuft());

  testing::internal::CaptureStderr();
  befehle.Einrichten(neu);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Lies(starter), Lies(neu));
  EXPECT_TRUE(laufend->Laeuft());
  const std::vector<std::string> beiseite = Beiseite(starter);
  EXPECT_EQ(beiseite.size(), system::AufWindows ? 1u : 0u) << testing::PrintToString(beiseite);

  // While the old launcher runs from it, no command takes its file.
  testing::internal::CaptureStderr();
  befehle.AufrufAsync({}, std::nullopt, {}, {});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Beiseite(starter), beiseite);
  // Once it has ended, the next command does.
  laufend.reset();
  testing::internal::CaptureStderr();
  befehle.AufrufAsync({}, std::nullopt, {}, {});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(Beiseite(starter), std::vector<std::string>{});
  EXPECT_EQ(Lies(starter), Lies(neu));
}

}  // namespace
}  // namespace velmar::starter
