// The version manifest: product, version and, per runtime identifier, the files
// of a version published file by file. It arrives as "manifest.json" in a package
// and is kept as ".velmar-manifest.json" in a version folder of the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Plattform/Fehlermeldung.h"

namespace velmar::aktualisierung {

struct ManifestDatei {
  std::string Pfad;        // relative to the version folder, "/" between segments
  std::string Sha256;      // 64 lower-case hexadecimal digits
  std::int64_t Groesse = 0;

  friend bool operator==(const ManifestDatei&, const ManifestDatei&) = default;
};

struct RidInhalt {
  // A JSON null in the list stays an empty element, so that the check can name
  // it; a null or missing "dateien" reads as an empty list.
  std::vector<std::optional<ManifestDatei>> Dateien;

  friend bool operator==(const RidInhalt&, const RidInhalt&) = default;
};

struct Manifestergebnis;

struct Fassungsmanifest {
  std::string Produkt;                        // empty when the JSON lacks it
  std::string Fassung;
  std::optional<std::string> MindestStarter;  // oldest launcher the product needs
  // Runtime identifier to its files, in the order of the JSON object; keys are
  // compared exactly. A null value reads as an entry without files.
  std::vector<std::pair<std::string, RidInhalt>> Rids;

  static constexpr std::size_t HoechstDateien = 20000;  // per runtime identifier
  static constexpr std::size_t HoechstPfadlaenge = 240;  // UTF-16 code units

  // Parses and checks; exactly one of manifest and error text is present.
  static Manifestergebnis Lies(std::string_view text);
  // The checks of a parsed manifest in their fixed order: the first failing one
  // gives the error text; none when the manifest is valid.
  static Fehlermeldung Pruefe(const Fassungsmanifest& manifest);
  // The canonical form the store writes: identifiers and each one's files in
  // ordinal order, every field written, indented.
  static std::string ZuJson(const Fassungsmanifest& manifest);
  // The rule for every relative path that comes from outside: 1 to 240 UTF-16
  // code units, no backslash, colon or control character, and "/"-separated
  // segments that are non-empty, not "." or "..", and end in neither blank nor dot.
  static bool PfadSicher(std::string_view pfad) noexcept;

  // The files of the identifier (exact key); nothing when the manifest has no
  // such entry. Only for manifests that passed the checks.
  std::optional<std::vector<ManifestDatei>> DateienFuer(std::string_view rid) const;

  friend bool operator==(const Fassungsmanifest&, const Fassungsmanifest&) = default;
};

struct Manifestergebnis {
  std::optional<Fassungsmanifest> Manifest;  // present exactly when Fehler is absent
  std::optional<std::string> Fehler;
};

}  // namespace velmar::aktualisierung
