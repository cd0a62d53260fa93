// One file under every path that leads to it, and two files never the same.
#include "Plattform/Dateikennung.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Testhilfe/Dateisystem.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::dateien {
namespace {

namespace fs = std::filesystem;

TEST(Dateikennung, SelbeDateiUeberJedenWeg) {
  test::TempOrdner ordner;
  test::Schreibe(ordner / "a" / "velmar", "programm");
  test::Schreibe(ordner / "b" / "velmar", "programm");  // same name and bytes, another file
  fs::create_hard_link(ordner / "a" / "velmar", ordner / "hart");

  const fs::path a = ordner / "a" / "velmar";
  // Where the system makes no links (Wine 8), the ways without one.
  if (!test::LinksFehlen()) {
    fs::create_symlink(ordner / "a" / "velmar", ordner / "link");
    fs::create_directory_symlink(ordner / "a", ordner / "ordnerlink");
    EXPECT_TRUE(SelbeDatei(a, ordner / "link"));
    EXPECT_TRUE(SelbeDatei(a, ordner / "ordnerlink" / "velmar"));
  }
  EXPECT_TRUE(SelbeDatei(a, a));
  EXPECT_TRUE(SelbeDatei(a, ordner / "hart"));
  EXPECT_TRUE(SelbeDatei(a, ordner / "b" / ".." / "a" / "velmar"));
  EXPECT_FALSE(SelbeDatei(a, ordner / "b" / "velmar"));
  EXPECT_FALSE(SelbeDatei(a, ordner / "fehlt"));
  EXPECT_FALSE(SelbeDatei(ordner / "fehlt", ordner / "fehlt"));
  EXPECT_EQ(KennungVon(ordner / "fehlt"), std::nullopt);
}

}  // namespace
}  // namespace velmar::dateien
