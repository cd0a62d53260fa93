// What the shell's own reader (IShellLinkW, as Explorer loads a link) makes of
// the written links: target, arguments, working folder, icon and description
// come back exactly, non-ASCII text included. The target's folder is plain
// ASCII: Wine 8 reads only the ANSI form of the link's base path, where every
// character from U+0080 up is "?" (Windows reads its Unicode form; lnkinfo on
// Linux checks both forms of a non-ASCII target).
#include "Global.Aktualisierung/Anmeldung/ShellLink.h"

#include <gtest/gtest.h>

#include <string>

#include "Plattform/Pfadtext.h"
#include "Testhilfe/Shellleser.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::aktualisierung {
namespace {

TEST(ShellLink, DieShellLiestJedesFeld) {
  test::TempOrdner t;
  // A real target, as the launcher's links have one.
  const std::filesystem::path programm = t / "Velmar" / "velmar.exe";
  test::Schreibe(programm, "MZ");
  test::Schreibe(t / "Jürgen – Symbole" / "studio.ico", "");
  const Verknuepfung mitAllem{
      .Ziel = dateien::Utf8(programm),
      .Argumente = "--starte studio -- \"C:\\Projekte\\Mappe ö.sln\"",
      .Arbeitsordner = dateien::Utf8(t / "Arbeit ü"),
      .Symbol = dateien::Utf8(t / "Jürgen – Symbole" / "studio.ico"),
      .Beschreibung = "Velmar Studio – Entwicklung 日本",
  };
  ShellLink::Schreibe(t / "Velmar Studio.lnk", mitAllem);
  const test::GelesenerLink gelesen = test::LiesMitDerShell(t / "Velmar Studio.lnk");
  EXPECT_EQ(gelesen.ziel, mitAllem.Ziel);
  EXPECT_EQ(gelesen.argumente, mitAllem.Argumente);
  EXPECT_EQ(gelesen.arbeitsordner, mitAllem.Arbeitsordner);
  EXPECT_EQ(gelesen.symbol, mitAllem.Symbol);
  EXPECT_EQ(gelesen.beschreibung, mitAllem.Beschreibung);

  ShellLink::Schreibe(t / "nur Ziel.lnk", {.Ziel = dateien::Utf8(programm)});
  const test::GelesenerLink schlicht = test::LiesMitDerShell(t / "nur Ziel.lnk");
  EXPECT_EQ(schlicht.ziel, dateien::Utf8(programm));
  EXPECT_EQ(schlicht.argumente, "");
  EXPECT_EQ(schlicht.arbeitsordner, "");
  EXPECT_EQ(schlicht.beschreibung, "");
}

}  // namespace
}  // namespace velmar::aktualisierung
