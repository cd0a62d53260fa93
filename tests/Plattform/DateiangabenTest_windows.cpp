// What the tests on Windows learn of a file through Testhilfe/Dateisystem.h: its
// kind, size and hard links as the system keeps them, the permission bits as
// the C runtime's stat derives them.
#include <windows.h>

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

// Found by the file, not the name, and told whether a started program inherits it.
TEST(Dateiangaben, OffeneGriffeAufEinerDatei) {
  test::TempOrdner t;
  test::Schreibe(t / "offen.txt", "x");
  test::Schreibe(t / "anders.txt", "x");
  bool keinerVererbt = false;
  EXPECT_EQ(test::OffeneDeskriptorenAuf(t / "offen.txt", keinerVererbt), 0);
  SECURITY_ATTRIBUTES erben{sizeof erben, nullptr, TRUE};
  const HANDLE h = CreateFileW((t / "offen.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, &erben, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(test::OffeneDeskriptorenAuf(t / "offen.txt", keinerVererbt), 1);
  EXPECT_FALSE(keinerVererbt);
  EXPECT_EQ(test::OffeneDeskriptorenAuf(t / "anders.txt", keinerVererbt), 0);
  SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  EXPECT_EQ(test::OffeneDeskriptorenAuf(t / "offen.txt", keinerVererbt), 1);
  EXPECT_TRUE(keinerVererbt);
  CloseHandle(h);
  EXPECT_EQ(test::OffeneDeskriptorenAuf(t / "offen.txt", keinerVererbt), 0);
}

}  // namespace
}  // namespace velmar
