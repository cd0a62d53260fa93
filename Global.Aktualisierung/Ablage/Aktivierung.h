// Activation and clean-up of one store, the last steps of a switch (the caller writes
// "stand.json" between them): the programs at fixed places put in line with a version,
// the leftovers of replacements and intakes removed, the versions the switch rules
// release removed; and the removal of the whole store. A program file still in use is
// moved aside (Ersetze), a folder that cannot go yet stays for the next time.
#pragma once

#include <filesystem>
#include <string>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Stand.h"

namespace velmar::aktualisierung {

class Aktivierung {
 public:
  // Works on this store, which must outlive it.
  explicit Aktivierung(const Ablage& ablage) noexcept
      : ablage_(ablage), vorgaben_(ablage.Vorgaben()), ort_(ablage.Ort()) {}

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
  const Ablage& ablage_;
  const AblageVorgaben& vorgaben_;
  const std::filesystem::path& ort_;
};

}  // namespace velmar::aktualisierung
