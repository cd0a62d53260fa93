// Setting the launcher up in its base folder: the running program becomes the
// installed launcher, and the "velmar" URL scheme names it.
#pragma once

#include <filesystem>

#include "Starter/Produktanmeldung.h"
#include "Starter/Starterprotokoll.h"
#include "Starter/Starterumgebung.h"

namespace velmar::starter {

class Startereinrichtung {
 public:
  // Sets up in the environment's base folder; the environment must outlive it.
  explicit Startereinrichtung(const Starterumgebung& umgebung)
      : umgebung_(umgebung), protokoll_(umgebung), anmeldung_(umgebung) {}
  explicit Startereinrichtung(Starterumgebung&&) = delete;

  // Sets the launcher up in `Basis` from the running program at `eigenerPfad`: copied
  // over the installed launcher unless it is that file, the scheme registered, and
  // "Eingerichtet in {basis}." logged.
  void Einrichten(const std::filesystem::path& eigenerPfad) const;
  // True when the program is the installed launcher: the same file by identity, or
  // the same full path (letter case ignored on Windows).
  bool IstDerStarter(const std::filesystem::path& programm) const;

 private:
  const Starterumgebung& umgebung_;
  Starterprotokoll protokoll_;
  Produktanmeldung anmeldung_;
};

}  // namespace velmar::starter
