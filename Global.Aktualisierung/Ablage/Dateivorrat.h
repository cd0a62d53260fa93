// The files of the installed versions that a new version may copy instead of
// fetching them, by content: for each SHA-256 every file the versions' stored
// manifests list with it, oldest version first, in manifest order. Nothing is
// looked at on disk when it is built (a version of 2,000 files would cost 2,000
// look-ups before the first copy); the first of them that is there with its listed
// size is the file the local file map names and the one a copy takes, found by
// opening it and asking the open file for its size.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"

namespace velmar::aktualisierung {

class Dateivorrat {
 public:
  // One installed version: its folder and the files its stored manifest lists.
  struct Fassung {
    std::filesystem::path ordner;
    std::vector<ManifestDatei> dateien;
  };
  // What a copy holds, learnt from the copy itself: its length, the SHA-256 of its
  // bytes and its first bytes (up to Anfang of them).
  struct Abzug {
    static constexpr std::size_t Anfang = 4;
    std::uint64_t groesse = 0;
    std::string sha256;
    std::string anfang;
  };

  Dateivorrat() = default;
  // The versions oldest first.
  explicit Dateivorrat(std::vector<Fassung> fassungen);
  // The records point into the versions' lists: moved along, never copied.
  Dateivorrat(Dateivorrat&&) noexcept = default;
  Dateivorrat& operator=(Dateivorrat&&) noexcept = default;
  Dateivorrat(const Dateivorrat&) = delete;
  Dateivorrat& operator=(const Dateivorrat&) = delete;

  bool Hat(std::string_view sha256) const { return erste_.contains(sha256); }
  // SHA-256 → the first file of that content that exists with its listed size.
  std::unordered_map<std::string, std::filesystem::path> Karte() const;
  // Copies the first file of that content that is there with its listed size over
  // `ziel` (Plattform: KopiereMitlesend): nothing when there is none, or when copying
  // it fails with an input/output or access error (no other file is tried then, as
  // for the file the map names). Cancellation throws.
  std::optional<Abzug> Kopiere(std::string_view sha256, const std::filesystem::path& ziel,
                               std::stop_token abbruch) const;

 private:
  // A file of a version, and the next one of the same content in stellen_.
  static constexpr std::size_t Keine = static_cast<std::size_t>(-1);
  struct Stelle {
    std::uint32_t fassung = 0;
    std::uint32_t datei = 0;
    std::size_t naechste = Keine;
  };
  const ManifestDatei& Datei(const Stelle& s) const { return fassungen_[s.fassung].dateien[s.datei]; }
  std::filesystem::path Pfad(const Stelle& s) const;

  std::vector<Fassung> fassungen_;
  std::vector<Stelle> stellen_;
  // SHA-256 (the text in the versions' lists) → its first file in stellen_.
  std::unordered_map<std::string_view, std::size_t> erste_;
};

}  // namespace velmar::aktualisierung
