// Removal meets links in a store only on a POSIX system here: Wine makes none (its
// CreateSymbolicLinkW reports success and leaves nothing).
#include <gtest/gtest.h>

#include <filesystem>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using test::Lies;
using test::Schreibe;

TEST(Wegraeumen, FolgtKeinerVerknuepfung) {
  test::TempOrdner t;
  Schreibe(t / "aussen/datei", "bleibt");
  Schreibe(t / "baum/a/b", "weg");
  fs::create_directory_symlink(t / "aussen", t / "baum/a/link");
  fs::create_directory_symlink(t / "aussen", t / "oben");

  Weg(t / "baum");
  Weg(t / "oben");

  EXPECT_FALSE(fs::exists(fs::symlink_status(t / "baum")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(t / "oben")));
  EXPECT_EQ(Lies(t / "aussen/datei"), "bleibt");
}

}  // namespace
}  // namespace velmar::aktualisierung
