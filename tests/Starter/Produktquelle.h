// A folder update source for the launcher's "studio", filled the way a maker fills
// one: product folders packed and signed with velmar-paket under a signer of the
// build's development root, and published with it.
//
// The product's main program is a shell script that records each call in
// $STUDIO_AUFRUFE ("{fassung}|{VELMAR_NEUSTART}|{argument}|…"), lists its open
// files into "$STUDIO_AUFRUFE.fd" and then waits until it can take the file
// $STUDIO_ENDE away: it moves "$STUDIO_ENDE.json" (when there) to $VELMAR_NEUSTART
// and ends with the code written in $STUDIO_ENDE. A crashing version ends with 3 at once.
// On Windows the main program is tests/Studioprodukt, which does the same but
// lists no open files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmar::test {

class Produktquelle {
 public:
  // Makes the signer once per test program; nothing when the build carries a
  // maker's root (whose key the tests never have).
  static bool Bereit();

  // A version folder of "studio" with its required programs and its icons.
  static void BaueFassung(const std::filesystem::path& ordner, const std::string& fassung, bool stuerzt,
                          std::size_t fuellbytes = 0);
  // The signed package of a version, built once per test program and version.
  static std::filesystem::path Paket(const std::string& fassung, bool stuerzt = false, std::size_t fuellbytes = 0);
  // Publishes the version into the source folder (archive mode); with `ziel` the
  // source then offers it.
  static void Veroeffentliche(const std::filesystem::path& quelle, const std::string& fassung, bool ziel,
                              bool stuerzt = false, std::size_t fuellbytes = 0);
  // File by file, with a signed manifest.
  static void VeroeffentlicheEinzeln(const std::filesystem::path& quelle, const std::filesystem::path& ordner,
                                     const std::string& fassung);
  static void SetzeZiel(const std::filesystem::path& quelle, const std::string& fassung);
  // The package Veroeffentliche put into the source for the version (the file its
  // order file names).
  static std::filesystem::path Veroeffentlicht(const std::filesystem::path& quelle, const std::string& fassung);

  // The calls recorded in the file, one per line, each split at "|".
  static std::vector<std::vector<std::string>> Aufrufe(const std::filesystem::path& datei);
};

}  // namespace velmar::test
