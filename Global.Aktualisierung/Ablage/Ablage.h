// The version store of one product: every version side by side under "fassungen", and
// the state file "stand.json" saying which one is active, fallback, on probation or
// blocked. The store keeps nothing but its settings; every operation goes to the disk,
// without locks (one launcher per product works on it at a time). Threads of one
// launcher change the state through Standsperre. The long operations live with their
// own job: intake in Paketaufnahme, activation and clean-up in Aktivierung, the file
// steps both share (and the launcher's own replacement) in Ablagedateien.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Aktualisierung/Ablage/AblageVorgaben.h"
#include "Global.Aktualisierung/Ablage/Paketaufnahme.h"
#include "Global.Paketvertrag/FassungsAuftrag.h"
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

  // ---- Intake (Paketaufnahme.h) ----

  // Takes a fetched package in as the version of the order, archive mode or file by
  // file from the source; nothing on success, else the error text naming the version.
  std::optional<std::string> AufnehmenAsync(const std::filesystem::path& paket, const FassungsAuftrag& a,
                                            IQuelle& quelle, std::stop_token abbruch,
                                            const Paketaufnahme::Fortschritt& fortschritt = {},
                                            const std::optional<std::string>& sha256 = std::nullopt) const;
  // Archive mode.
  std::optional<std::string> AufnehmenAsync(const std::filesystem::path& paket, const FassungsAuftrag& a,
                                            std::stop_token abbruch,
                                            const std::optional<std::string>& sha256 = std::nullopt) const;
  // Archive mode from a package already open.
  std::optional<std::string> AufnehmenAsync(Paketdatei& paket, const FassungsAuftrag& a, std::stop_token abbruch,
                                            const std::optional<std::string>& sha256 = std::nullopt) const;

  // ---- Activation and clean-up (Aktivierung.h) ----

  // Puts the fixed-place programs in line with the version.
  void Aktivieren(const std::string& fassung) const;
  // Removes leftover ".teil" folders and the versions the switch rules release.
  void Aufraeumen(const StandZeiger& s) const;
  // Removes the files that Ersetze moved aside.
  void ResteWeg() const;
  // Removes the whole store; errors reach the caller.
  void Entfernen() const;

 private:
  AblageVorgaben vorgaben_;
  std::filesystem::path ort_;
};

}  // namespace velmar::aktualisierung
