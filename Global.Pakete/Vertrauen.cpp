/*
 * Builds the set of trusted roots and loads the built-in one from the program's resources,
 * accepting it only when its fingerprint equals the compiled-in pin. The load runs once, and its
 * result, certificate or exception, is kept in a static that later callers read.
 */
#include "Global.Pakete/Vertrauen.h"

#include <algorithm>
#include <exception>
#include <mutex>

#include "Global.Pakete/Ressourcen.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Fehler.h"
#include "Wurzelpin.h"

namespace velmar::pakete {

namespace {

Zertifikat LadeUndPruefe() {
  std::optional<std::string_view> der = Ressourcen::Finde(Vertrauen::WurzelRessource);
  if (!der) throw Fehler(Fehlerart::UngueltigeOperation, "Die Velmar-Root fehlt in Velmar.Global.Pakete.");
  Zertifikat wurzel = zertifikate::Zertifikatsbauer::LiesDer(*der);
  // The pin is compared after parsing, so a well-formed but different certificate in the resource
  // is refused as well.
  if (zertifikate::Zertifikatsbauer::Fingerabdruck(wurzel) != bauwerte::WurzelFingerabdruck)
    throw Fehler(Fehlerart::UngueltigeOperation,
                 "Die eingebaute Velmar-Root passt nicht zu ihrem Fingerabdruck.");
  return wurzel;
}

// The outcome of the one load of the process: the root or the failure.
struct Geladen {
  Zertifikat wurzel;
  std::exception_ptr fehler;
};

}  // namespace

Vertrauen::Vertrauen(std::vector<Zertifikat> wurzeln, Dauer zeitlimit)
    : wurzeln_(std::move(wurzeln)), zeitlimit_(zeitlimit) {
  if (wurzeln_.empty()) throw Fehler(Fehlerart::Argument, "Es braucht mindestens eine Wurzel. (wurzeln)");
  // Checked after the empty case, which any_of would let through as having no null element.
  if (std::any_of(wurzeln_.begin(), wurzeln_.end(), [](const Zertifikat& w) { return !w; }))
    WirfArgument("wurzeln");
}

Vertrauen Vertrauen::Velmar(const std::vector<Zertifikat>& weitere) {
  // The built-in root is put first and the further ones are appended, with the default time limit.
  std::vector<Zertifikat> wurzeln{LadeVelmarRoot()};
  wurzeln.insert(wurzeln.end(), weitere.begin(), weitere.end());
  return Vertrauen(std::move(wurzeln));
}

Zertifikat Vertrauen::LadeVelmarRoot() {
  // A function-local static is initialised once; concurrent first callers wait.
  static const Geladen geladen = [] {
    // An exception leaving the initialiser would leave the static uninitialised and make the next
    // caller load again; catching it here turns the failure into a stored result.
    try {
      return Geladen{LadeUndPruefe(), nullptr};
    } catch (...) {
      return Geladen{nullptr, std::current_exception()};
    }
  }();
  if (geladen.fehler) std::rethrow_exception(geladen.fehler);
  return geladen.wurzel;
}

}  // namespace velmar::pakete
