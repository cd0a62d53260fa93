// What the partial selection meets only on a POSIX system: a FIFO in place of its
// file, and links in a version folder (Wine makes none: its CreateSymbolicLinkW
// reports success and leaves nothing).
#include <gtest/gtest.h>

#include <filesystem>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Teilauswahl.h"
#include "Testhilfe/Dateisystem.h"
#include "Testhilfe/TempOrdner.h"
#include "tests/Global.Aktualisierung/Vorgaben.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using test::Schreibe;
using test::TempOrdner;
using test::Vorgaben;

TEST(Teilauswahl, EineFifoWirdNichtGelesen) {
  TempOrdner tmp;
  const Ablage ablage(Vorgaben(tmp / "ablage"));
  fs::create_directories(ablage.Ort());
  test::ErstelleFifo(ablage.TeilauswahlDatei());  // never waited on
  EXPECT_TRUE(ablage.LiesTeilauswahl().Ohne().empty());
}

TEST(Teilauswahl, EntferneAusgeschlosseneFolgtKeinemLink) {
  TempOrdner tmp;
  const Ablage ablage(Vorgaben(tmp / "ablage"));
  const fs::path ordner = tmp / "fassung";
  const fs::path draussen = tmp / "draussen";
  Schreibe(ordner / "App", "x");
  Schreibe(draussen / "behalten.txt", "x");
  fs::create_directory_symlink(draussen, ordner / "verweis");
  fs::create_directory_symlink(draussen, ordner / "Daten");

  // "verweis/behalten.txt" lies behind a link: it is not below the folder and stays;
  // the link "daten" itself is removed, its target is not touched.
  ablage.EntferneAusgeschlossene(ordner,
                                 *Teilauswahl::Lies(R"({"ohne": ["verweis/behalten.txt", "daten"]})").Auswahl);

  EXPECT_TRUE(fs::is_symlink(ordner / "verweis"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(ordner / "Daten")));
  EXPECT_TRUE(fs::exists(ordner / "App"));
  EXPECT_TRUE(fs::exists(draussen / "behalten.txt"));
}

}  // namespace
}  // namespace velmar::aktualisierung
