// What the tests on Windows learn of a file through Testhilfe/Dateisystem.h: its
// kind, size and hard links as the system keeps them, the permission bits as
// the C runtime's stat derives them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Plattform/Pfadtext.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Dateisystem.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

TEST(Dateiangaben, ArtGroesseLinksUndRechte) {
  test::TempOrdner t;
  test::Schreibe(t / "daten.txt", "12345");
  test::Schreibe(t / "Programm.EXE", std::string(70000, 'x'));
  test::Schreibe(t / "fest.txt", "");
  fs::permissions(t / "fest.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::create_hard_link(t / "daten.txt", t / "zweiter Name");
  fs::create_directory(t / "ordner");

  struct Fall {
    const char* name;
    std::uint32_t modus;
    std::uint64_t groesse, links;
  };
  for (const Fall& f : {Fall{"daten.txt", test::ArtDatei | 0666, 5, 2}, Fall{"zweiter Name", test::ArtDatei | 0666, 5, 2},
                        Fall{"Programm.EXE", test::ArtDatei | 0777, 70000, 1}, Fall{"fest.txt", test::ArtDatei | 0444, 0, 1},
                        Fall{"ordner", test::ArtOrdner | 0777, 0, 1}}) {
    SCOPED_TRACE(f.name);
    const auto angaben = test::Angaben(t / f.name);
    ASSERT_TRUE(angaben);
    EXPECT_EQ(angaben->modus, f.modus);
    if (f.modus & test::ArtDatei) {
      EXPECT_EQ(angaben->groesse, f.groesse);
    }
    EXPECT_EQ(angaben->links, f.links);
  }
  EXPECT_FALSE(test::Angaben(t / "fehlt").has_value());
  fs::permissions(t / "fest.txt", fs::perms::owner_write, fs::perm_options::add);

  // Under Wine the host's own view of the same file agrees.
  if (test::WirtsprogrammeFehlen()) return;
  EXPECT_EQ(test::FuehreOderWirf({"stat", "-c", "%s %h %F", dateien::Utf8(t / "daten.txt")}), "5 2 regular file\n");
}

}  // namespace
}  // namespace velmar
