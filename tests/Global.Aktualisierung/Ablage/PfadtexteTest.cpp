/*
 * Unpacks an archive whose member names hold umlauts, CJK letters and an emoji into a folder whose
 * own path is beyond ASCII, then checks that the listing and the contents match the names byte for
 * byte.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Plattform/Dateien.h"
#include "Plattform/Pfadtext.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Zip.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;

// Every file below the folder as its UTF-8 path with "/", from the platform's listing.
std::vector<std::string> Dateien(const fs::path& ordner, const std::string& vorn = "") {
  std::vector<std::string> gefunden;
  for (const dateien::Ordnereintrag& e : dateien::ListeOrdner(ordner)) {
    if (e.ordner) {
      for (std::string& innen : Dateien(e.pfad, vorn + e.name + "/")) gefunden.push_back(std::move(innen));
    } else {
      gefunden.push_back(vorn + e.name);
    }
  }
  // Each recursion sorts its own part, and the outermost call sorts the whole, so a comparison
  // doesn't depend on the order in which the platform lists entries.
  std::sort(gefunden.begin(), gefunden.end());
  return gefunden;
}

TEST(Pfadtexte, EinPaketMitNamenJenseitsVonAsciiEntpacktInEinenOrdnerMitSolchemNamen) {
  test::TempOrdner temp;
  const std::vector<std::string> namen = {"Bücher/ä.txt", "Bücher/Übersicht – 日本.json", "\U0001F600/é"};
  const fs::path paket = temp.Pfad() / "paket.zip";
  test::BaueZipOhneWirt(paket, namen);
  const fs::path ziel = temp.Pfad() / dateien::Pfad("Jürgen") / dateien::Pfad("fassung-ß");
  dateien::ErstelleOrdner(ziel);

  EntpackenAsync(paket, ziel, std::stop_token{});

  std::vector<std::string> erwartet = namen;
  // The names above are not in byte order: after "Bücher/", Ü (C3 9C) sorts before ä (C3 A4).
  std::sort(erwartet.begin(), erwartet.end());
  EXPECT_EQ(Dateien(ziel), erwartet);
  // Each member's content is its name: the file under the text's path is that member.
  for (const std::string& name : namen) EXPECT_EQ(dateien::LiesText(ziel / dateien::Pfad(name)), name) << name;
  // Listing from the parent folder also catches a file that landed beside "fassung-ß", which the
  // listing of the target alone would miss.
  EXPECT_EQ(Dateien(temp.Pfad() / dateien::Pfad("Jürgen")).size(), namen.size());
}

}  // namespace
}  // namespace velmar::aktualisierung
