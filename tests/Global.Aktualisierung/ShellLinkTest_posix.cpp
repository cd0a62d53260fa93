// What a reader that no one here wrote (lnkinfo) makes of the written links.
#include "Global.Aktualisierung/ShellLink.h"

#include <gtest/gtest.h>

#include "Peers.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::aktualisierung {
namespace {

// Each value is looked up with at(), so a label missing from the output fails the test by
// exception instead of comparing as empty.
TEST(ShellLink, LnkinfoLiestJedesFeld) {
  test::TempOrdner t;
  const Verknuepfung mitAllem{
      .Ziel = "C:\\Users\\Jürgen\\AppData\\Local\\Velmar\\velmar.exe",
      .Argumente = "--starte studio -- \"C:\\Projekte\\Mappe.sln\"",
      .Arbeitsordner = "C:\\Users\\Jürgen\\AppData\\Local\\Velmar",
      .Symbol = "C:\\Users\\Jürgen\\AppData\\Local\\Velmar\\symbole\\studio.ico",
      .Beschreibung = "Velmar Studio – Entwicklung",
  };
  ShellLink::Schreibe(t / "Velmar Studio.lnk", mitAllem);
  const auto gelesen = test::LnkInfo(t / "Velmar Studio.lnk");
  EXPECT_EQ(gelesen.at("Local path"), mitAllem.Ziel);
  // The target is expected a second time here, so the link must carry it in two places with the
  // same text, the "ü" included.
  EXPECT_EQ(gelesen.at("Environment variables location"), mitAllem.Ziel);
  EXPECT_EQ(gelesen.at("Command line arguments"), mitAllem.Argumente);
  EXPECT_EQ(gelesen.at("Working directory"), mitAllem.Arbeitsordner);
  EXPECT_EQ(gelesen.at("Icon location"), mitAllem.Symbol);
  EXPECT_EQ(gelesen.at("Description"), mitAllem.Beschreibung);

  // With only the target set, the other fields must be absent from the output. Checking the count
  // tells this apart from a field written with empty text.
  ShellLink::Schreibe(t / "nur Ziel.lnk", {.Ziel = "C:\\P\\a.exe"});
  const auto schlicht = test::LnkInfo(t / "nur Ziel.lnk");
  EXPECT_EQ(schlicht.at("Local path"), "C:\\P\\a.exe");
  for (const char* fehlt : {"Description", "Working directory", "Command line arguments", "Icon location"})
    EXPECT_EQ(schlicht.count(fehlt), 0u) << fehlt;
}

}  // namespace
}  // namespace velmar::aktualisierung
