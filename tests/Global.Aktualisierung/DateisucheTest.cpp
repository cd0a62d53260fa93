/*
 * Checks that SucheDatei searches a folder tree level by level, in a fixed order within a level,
 * without entering linked folders or accepting a folder as a match.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Global.Aktualisierung/Dateisuche.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using test::Schreibe;
using test::TempOrdner;

TEST(Dateisuche, StufeFuerStufeInFesterReihenfolge) {
  TempOrdner t;
  const fs::path roh = t / "roh";
  Schreibe(roh / "a/tief/app", "zweite Stufe");
  Schreibe(roh / "b/app", "erste Stufe, nach B");
  Schreibe(roh / "B/app", "erste Stufe, ordinal vor b");
  fs::create_directories(roh / "app");                        // a folder of that name is no file
  fs::create_directory_symlink(roh / "b", roh / "0verweis");  // would come first if entered
  fs::create_directory_symlink(".", roh / "a/schleife");      // would never end if entered

  // B sorts before b by character code, so this needs a file system that tells case apart. Each
  // removal below uncovers the next candidate in the search order.
  EXPECT_EQ(SucheDatei(roh, "app"), roh / "B/app");
  fs::remove_all(roh / "B");
  EXPECT_EQ(SucheDatei(roh, "app"), roh / "b/app");
  fs::remove_all(roh / "b");
  EXPECT_EQ(SucheDatei(roh, "app"), roh / "a/tief/app");
  Schreibe(roh / "app.exe", "oben");
  EXPECT_EQ(SucheDatei(roh, "app.exe"), roh / "app.exe");
  EXPECT_EQ(SucheDatei(roh, "App"), std::nullopt);
}

}  // namespace
}  // namespace velmar::aktualisierung
