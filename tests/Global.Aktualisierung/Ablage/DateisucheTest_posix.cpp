// Links inside an unpacked package, and names that differ only in case: Wine makes
// no links (its CreateSymbolicLinkW reports success and leaves nothing), and a
// Windows file system holds no two names that differ only in case.
#include <gtest/gtest.h>

#include <filesystem>

#include "Global.Aktualisierung/Ablage/Dateisuche.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using test::Schreibe;
using test::TempOrdner;

TEST(Dateisuche, BetrittKeinenLink) {
  TempOrdner t;
  const fs::path roh = t / "roh";
  Schreibe(roh / "a/tief/app", "zweite Stufe");
  Schreibe(roh / "b/app", "erste Stufe");
  fs::create_directory_symlink(roh / "b", roh / "0verweis");  // would come first if entered
  fs::create_directory_symlink(".", roh / "a/schleife");      // would never end if entered

  EXPECT_EQ(SucheDatei(roh, "app"), roh / "b/app");
  fs::remove_all(roh / "b");
  EXPECT_EQ(SucheDatei(roh, "app"), roh / "a/tief/app");
}

TEST(Dateisuche, NamenGeltenGenau) {
  TempOrdner t;
  const fs::path roh = t / "roh";
  Schreibe(roh / "b/app", "nach B");
  Schreibe(roh / "B/app", "ordinal vor b");
  EXPECT_EQ(SucheDatei(roh, "app"), roh / "B/app");
  fs::remove_all(roh / "B");
  EXPECT_EQ(SucheDatei(roh, "app"), roh / "b/app");
  EXPECT_EQ(SucheDatei(roh, "App"), std::nullopt);
}

}  // namespace
}  // namespace velmar::aktualisierung
