// Intake: a fetched package becomes the complete folder "fassungen/{fassung}", or the
// store stays as it was apart from that version. Everything is assembled in the work
// folder "{fassung}.teil" and comes into being under its name by one rename, so a
// process that dies at any moment leaves either the whole version or none of it.
// Two modes, by the order: archive mode (the package holds the whole program folder)
// and file by file (the package's manifest names the files; those an installed
// version has are copied from it, the others fetched). Judgements about the package
// are error texts naming the version, never raised.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"
#include "Global.Paketvertrag/FassungsAuftrag.h"
#include "Global.Paketvertrag/Paketdatei.h"

namespace velmar::aktualisierung {

class Ablage;
class IQuelle;

class Paketaufnahme {
 public:
  // Receives the number of bytes of each file taken in (file-by-file mode); called
  // from the threads that fetch, one call at a time.
  using Fortschritt = std::function<void(std::int64_t bytes)>;
  // Fetches the file with the given SHA-256 into the target path; false when it could not.
  using Holen = std::function<bool(const std::string& sha256, const std::filesystem::path& ziel, std::stop_token)>;

  struct Manifestpruefung {
    std::optional<Fassungsmanifest> Manifest;
    std::vector<ManifestDatei> Dateien;  // the files for the store's runtime identifier
    std::optional<std::string> Fehler;
  };

  // Takes in for this store, which must outlive the intake.
  explicit Paketaufnahme(const Ablage& ablage) noexcept : ablage_(ablage) {}

  // Takes a fetched package in as the version of the order: archive mode, or file by file
  // from the source: files of installed versions copied on every core, fetches as many
  // at once as IQuelle::Gleichzeitig says, a changed large file assembled from local
  // pieces and ranges where the source has its chunk map (Stueckbau). Nothing on
  // success, else the error text naming the version (for the first file in manifest
  // order that could not be had, however the fetches overlapped). `sha256`: the
  // package's checksum as the download wrote it (Holergebnis::Sha256), so that the
  // package is not read once more for it; without it the package is hashed here.
  std::optional<std::string> AufnehmenAsync(const std::filesystem::path& paket, const FassungsAuftrag& a,
                                            IQuelle& quelle, std::stop_token abbruch,
                                            const Fortschritt& fortschritt = {},
                                            const std::optional<std::string>& sha256 = std::nullopt) const;
  // Archive mode.
  std::optional<std::string> AufnehmenAsync(const std::filesystem::path& paket, const FassungsAuftrag& a,
                                            std::stop_token abbruch,
                                            const std::optional<std::string>& sha256 = std::nullopt) const;
  // Archive mode from a package already open (where it lies, a folder source's
  // own file for instance): hashed beside its check and unpacking, all from that
  // one file. With `sha256`, the SHA-256 its writer computed from the very bytes
  // it wrote (a download hashed as it came in), the file is not read for it again:
  // a wrong one refuses the package before the check.
  std::optional<std::string> AufnehmenAsync(Paketdatei& paket, const FassungsAuftrag& a, std::stop_token abbruch,
                                            const std::optional<std::string>& sha256 = std::nullopt) const;
  // File-by-file mode with any fetch function, called for one file after the other.
  std::optional<std::string> AufnehmenEinzelnAsync(const std::filesystem::path& paket, const FassungsAuftrag& a,
                                                   const Holen& holen, std::stop_token abbruch,
                                                   const Fortschritt& fortschritt = {}) const;
  Manifestpruefung PruefeManifestAsync(const std::filesystem::path& paket, const FassungsAuftrag& a,
                                       std::stop_token abbruch,
                                       const std::optional<std::string>& sha256 = std::nullopt) const;
  // SHA-256 text → a file of an installed version with that content and size.
  std::unordered_map<std::string, std::filesystem::path> LokaleDateien() const;

 private:
  const Ablage& ablage_;
};

}  // namespace velmar::aktualisierung
