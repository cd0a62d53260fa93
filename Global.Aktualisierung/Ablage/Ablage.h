// The version store of one product: every version side by side under "fassungen", and
// the state file "stand.json" saying which one is active, fallback, on probation or
// blocked. The store keeps nothing but its settings; every operation goes to the disk,
// without locks (one launcher per product works on it at a time). Threads of one
// launcher change the state through Standsperre.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <functional>
#include <stop_token>
#include <unordered_map>

#include "Global.Aktualisierung/Ablage/AblageVorgaben.h"
#include "Global.Paketvertrag/FassungsAuftrag.h"
#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"
#include "Global.Paketvertrag/Paketdatei.h"
#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Global.Aktualisierung/Ablage/Teilauswahl.h"

namespace velmar::aktualisierung {

class IQuelle;

class Ablage {
 public:
  // A "stand.json" larger than this is not a state the launcher wrote; it reads as empty.
  static constexpr std::uint64_t StandHoechstens = 1024 * 1024;

  // Makes the root folder absolute; creates nothing on disk.
  explicit Ablage(AblageVorgaben vorgaben);

  const AblageVorgaben& Vorgaben() const noexcept { return vorgaben_; }
  const std::filesystem::path& Ort() const noexcept { return ort_; }

  std::filesystem::path Fassungen() const;          // "fassungen"
  std::filesystem::path StandDatei() const;         // "stand.json"
  std::filesystem::path TeilauswahlDatei() const;   // "teilauswahl.json"
  // The folder of one version under "fassungen".
  std::filesystem::path Fassungsordner(std::string_view fassung) const;

  // The file name of a program: with ".exe" for a "win-" runtime identifier.
  std::string Datei(std::string_view name) const;
  // The fixed place of a program: Datei(name) in the root folder.
  std::filesystem::path Programm(std::string_view name) const;
  // The programs every version must contain: Pflicht, else just Hauptprogramm.
  std::vector<std::string> Pflicht() const;

  // The main program to start: the fixed place when Hauptprogramm is one of FesteOrte,
  // else the one in the given version's folder; only when that file exists.
  std::optional<std::filesystem::path> Startprogramm(const std::optional<std::string>& fassung) const;

  // The installed versions, oldest first: folders under "fassungen" named by a valid
  // version number that hold the main program.
  std::vector<std::string> Installiert() const;

  // The state from "stand.json"; the empty state when the file is missing, unreadable,
  // larger than StandHoechstens or not a valid state.
  StandZeiger LiesStand() const;
  // Replaces "stand.json" atomically and durably (written to "stand.json.neu", flushed to
  // the disk, renamed over it). On failure the error reaches the caller and the previous
  // state stays in place.
  void SchreibeStand(const StandZeiger& s) const;

  // ---- Partial selection (Ablage_Teilauswahl.cpp) ----

  // The selection in "teilauswahl.json"; the empty selection when the file is missing,
  // unreadable or not a valid selection.
  Teilauswahl LiesTeilauswahl() const;
  // Removes every path below the folder that the selection excludes.
  void EntferneAusgeschlossene(const std::filesystem::path& ordner, const Teilauswahl& auswahl) const;

  // ---- Intake (Ablage_Aufnahme.cpp) ----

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

  // ---- Activation and clean-up (Ablage_Aktivierung.cpp) ----

  // Puts the fixed-place programs in line with the version; Fehler(EinAusgabe,
  // "Fassung {fassung} ist nicht installiert.") when its main program is missing.
  void Aktivieren(const std::string& fassung) const;
  // Removes leftover ".teil" folders and the versions the switch rules release.
  void Aufraeumen(const StandZeiger& s) const;
  // Removes the files that Ersetze moved aside.
  void ResteWeg() const;
  // Removes the whole store, in an order that a run broken off anywhere leaves no
  // state naming a version that is not complete, nor a version that counts as
  // installed and is not: the state first, then every version's main program, then
  // the rest. Errors reach the caller.
  void Entfernen() const;

 private:
  AblageVorgaben vorgaben_;
  std::filesystem::path ort_;
};

}  // namespace velmar::aktualisierung
