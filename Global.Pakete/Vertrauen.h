// The trust set of the package check: the root certificates a chain must end
// at, and the time allowed for fetching one revocation list. Trust never comes
// from the operating system's stores. `Velmar` is the launcher's set, with the
// root built into the program and pinned by its fingerprint.
#pragma once

#include <chrono>
#include <vector>

#include "Global.Zertifikate/OpenSsl.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::pakete {

using zertifikate::Zertifikat;

class Vertrauen {
 public:
  static constexpr Dauer StandardZeitlimit = std::chrono::seconds(10);
  // The resource the root is embedded under.
  static constexpr const char* WurzelRessource = "Velmar.Global.Pakete.velmar-root.cer";

  // Copies the roots. No root at all is an argument error ("Es braucht
  // mindestens eine Wurzel."); so is a null element.
  explicit Vertrauen(std::vector<Zertifikat> wurzeln, Dauer zeitlimit = StandardZeitlimit);

  const std::vector<Zertifikat>& Wurzeln() const noexcept { return wurzeln_; }
  Dauer Zeitlimit() const noexcept { return zeitlimit_; }

  // The built-in root followed by the further roots in their order. Fails as
  // LadeVelmarRoot fails.
  static Vertrauen Velmar(const std::vector<Zertifikat>& weitere = {});

  // The built-in root, loaded and checked against its pin once per process;
  // every caller gets the same certificate. A failure is kept and raised again
  // to every later caller, without a second attempt: Fehler(UngueltigeOperation)
  // "Die Velmar-Root fehlt in Velmar.Global.Pakete." or "Die eingebaute
  // Velmar-Root passt nicht zu ihrem Fingerabdruck.", or the loader's
  // Fehler(UngueltigeDaten) for bytes that are no certificate.
  static Zertifikat LadeVelmarRoot();

 private:
  std::vector<Zertifikat> wurzeln_;
  Dauer zeitlimit_;
};

}  // namespace velmar::pakete
