/*
 * Checks what a launcher environment holds: the launcher's path for a platform, the defaults of
 * its fields, the growing pause between restarts, and the environment variables that shorten its
 * waits. The tests of path, defaults and pause build their objects directly, so the surroundings
 * do not matter to them. The last test goes through Starterumgebung::Eigene, which reads the
 * variables during the call; each one must therefore be set before it.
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

TEST(Starterumgebung, StarterMitEndungNurUnterWindows) {
  // The name follows the Rid field, not the system the test runs on, so the Windows rows hold on
  // Linux too.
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
  EXPECT_EQ(umgebung.Neustartpause.Erste, std::chrono::seconds(1));
  EXPECT_EQ(umgebung.Neustartpause.Hoechstens, std::chrono::seconds(60));
  EXPECT_EQ(umgebung.Neustartpause.Ruhig, std::chrono::minutes(1));
  // Nebenstart can be called without being set: a program that does not exist gives false, not an
  // exception.
  EXPECT_FALSE(umgebung.Nebenstart("/gibt/es/nicht", {}));
}

TEST(Neustartpause, WaechstBisZurGrenzeUndEntfaelltNachEinemRuhigenLauf) {
  using namespace std::chrono_literals;
  const Neustartpause pause;
  struct Fall {
    Dauer vorige, lauf, naechste;
  };
  // Each row gives the previous pause, the length of the run and the pause expected next. No pause
  // becomes 1 s, 2 s doubles to 4 s, and 32 s would double to 64 s but is cut to 60 s. A run of 59
  // s still counts as short.
  const std::vector<Fall> faelle{
      {0s, 5s, 1s},   {1s, 0s, 2s},     {2s, 59s, 4s},     {32s, 1s, 60s},
      {60s, 1s, 60s},  // no further than the bound
      {60s, 1min, 0s}, {0s, 2h, 0s},    // a run of a minute: no pause, and the next short run starts at 1 s again
  };
  for (const Fall& f : faelle) EXPECT_EQ(pause.Naechste(f.vorige, f.lauf), f.naechste) << f.vorige.count();
}

TEST(Starterumgebung, PruefhakenVerkuerzenNurUndNurMitZiffern) {
  using std::chrono::milliseconds;
  const auto keine = [](aktualisierung::Paketdatei&, const aktualisierung::FassungsAuftrag&, const std::string&,
                        const std::string&) -> Fehlermeldung { return {}; };
  // Only digits throughout count: a sign, an exponent, a leading blank or a unit leaves the
  // default of 1 s. The twenty-digit number exceeds 64 bits and ends at the default as well.
  const std::vector<std::pair<std::string, Dauer>> faelle{
      {"20", milliseconds(20)},    {"999", milliseconds(999)},
      {"0", milliseconds(10)},     {"9", milliseconds(10)},    {"10", milliseconds(10)},  // never below the bound
      {"5000", std::chrono::seconds(1)},  // never longer than the default
      {"", std::chrono::seconds(1)},      {"-5", std::chrono::seconds(1)},   {"1e3", std::chrono::seconds(1)},
      {" 20", std::chrono::seconds(1)},   {"20ms", std::chrono::seconds(1)},
      {"99999999999999999999", std::chrono::seconds(1)},
  };
  for (const auto& [wert, takt] : faelle) {
    const test::Umgebungsvariable variable("VELMAR_TAKT_MS", wert);
    EXPECT_EQ(Starterumgebung::Eigene(keine).Takt, takt) << "„" << wert << "“";
  }
  // The lower bound of 10 ms holds for Takt alone: 7 ms stays 7 ms here, and a first restart pause
  // of 0 is accepted.
  const test::Umgebungsvariable abstand("VELMAR_NEUSTARTABSTAND_MS", "7");
  const test::Umgebungsvariable frist("VELMAR_VORLADEFRIST_MS", "300");
  const test::Umgebungsvariable pause("VELMAR_NEUSTARTPAUSE_MS", "0");
  const auto umgebung = Starterumgebung::Eigene(keine);
  EXPECT_EQ(umgebung.Neustartabstand, milliseconds(7));
  EXPECT_EQ(umgebung.Vorladefrist, milliseconds(300));
  EXPECT_EQ(umgebung.Neustartpause.Erste, Dauer::zero());
}

}  // namespace
}  // namespace velmar::starter
