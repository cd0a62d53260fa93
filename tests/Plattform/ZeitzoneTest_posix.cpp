/*
 * Checks that FestigeZeitzone leaves TZ set in the process without moving local time, while a
 * child started through StarteLosgeloest sees TZ only if it was set before. Pruefe plays through
 * one case and returns the first deviation as text. The death test runs it in a separate process
 * and turns that text into stderr output and an exit code.
 */
#include "Plattform/Zeitzone.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "Plattform/Prozess.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::system {
namespace {

// What a program started after FestigeZeitzone finds in its environment; empty
// when all is as expected, else what is wrong.
std::string Pruefe(const std::optional<std::string>& vorher, const std::string& erwartet) {
  if (vorher)
    ::setenv("TZ", vorher->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::setenv("VELMAR_PROBE", "1", 1);
  // The same noon is converted before and after the call. mktime normalises its argument, so each
  // conversion gets a fresh copy with tm_isdst still at -1.
  std::tm mittag{};
  mittag.tm_year = 125;
  mittag.tm_mon = 6;
  mittag.tm_mday = 1;
  mittag.tm_hour = 12;
  mittag.tm_isdst = -1;
  std::tm kopie = mittag;
  const std::time_t zuvor = std::mktime(&kopie);

  FestigeZeitzone();
  const char* jetzt = std::getenv("TZ");
  if (jetzt == nullptr || jetzt != erwartet) return std::string("TZ ist ") + (jetzt ? jetzt : "nicht gesetzt");
  kopie = mittag;
  if (std::mktime(&kopie) != zuvor) return "Die Ortszeit hat sich verschoben.";

  test::TempOrdner ordner;
  // env finishes before touch runs, so once fertig exists umgebung is complete.
  if (!StarteLosgeloest("/bin/sh", {"-c", "env > umgebung; touch fertig"}, ordner.Pfad())) return "kein Start";
  if (!test::WarteBis([&] { return std::filesystem::exists(ordner / "fertig"); }, std::chrono::seconds(10)))
    return "Das Kind endete nicht.";
  // The added newline lets the first variable match at a line start too. Without an earlier TZ,
  // finding any TZ line is the failure; otherwise the old value must be there exactly.
  const std::string umgebung = "\n" + test::Lies(ordner / "umgebung");
  const std::string tz = vorher ? "\nTZ=" + *vorher + "\n" : "\nTZ=";
  if ((umgebung.find(tz) != std::string::npos) != vorher.has_value()) return "Das Kind sah: " + umgebung;
  if (umgebung.find("\nVELMAR_PROBE=1\n") == std::string::npos) return "Dem Kind fehlt die Umgebung: " + umgebung;
  return "";
}

// Each case in a process of its own: the environment belongs to the whole process.
TEST(FestigeZeitzone, SetztTzNurWennEsFehltUndGibtEsKeinemKind) {
#if !defined(__GLIBC__)
  GTEST_SKIP() << "nur die GNU C-Bibliothek liest /etc/localtime bei jeder Umrechnung";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Fall {
    const char* name;
    std::optional<std::string> vorher;
    std::string erwartet;
  };
  const Fall faelle[] = {
      {"ohne TZ", std::nullopt, ":/etc/localtime"},
      {"TZ des Nutzers", "Europe/Berlin", "Europe/Berlin"},
      {"TZ des Nutzers, gleich dem eigenen", ":/etc/localtime", ":/etc/localtime"},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    EXPECT_EXIT(
        {
          const std::string fehler = Pruefe(fall.vorher, fall.erwartet);
          std::fputs(fehler.c_str(), stderr);
          std::_Exit(fehler.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "^$");
  }
}

}  // namespace
}  // namespace velmar::system
