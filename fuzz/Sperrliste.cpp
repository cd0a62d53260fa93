// Revocation lists (DER) as the chain check looks a certificate up in them.
#include <optional>

#include "Global.Pakete/Sperrliste.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "fuzz/Fuzzziel.h"

namespace {

using velmar::zertifikate::Ausweis;
using velmar::zertifikate::Zertifikatsbauer;

// An issuer and a certificate of it, made once per run.
const Ausweis& Aussteller() {
  static const Ausweis aussteller = Zertifikatsbauer::Wurzel("Fuzz-CA").Baue();
  return aussteller;
}
const Ausweis& Inhaber() {
  static const Ausweis inhaber =
      Zertifikatsbauer::Codesignatur("Fuzz").Seriennummer(0x1234).Baue(Aussteller());
  return inhaber;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  using velmar::pakete::Sperrliste;
  std::optional<velmar::Zeitpunkt> naechste;
  static_cast<void>(Sperrliste::Pruefe(velmar::fuzz::Text(daten, groesse), Aussteller().zertifikat.get(),
                                       Inhaber().zertifikat.get(), velmar::Zeitpunkt::JetztUtc(), naechste));
  return 0;
}
