// "inhalt.json" as the package check reads it.
#include <string>

#include "Global.Pakete/Paketinhalt.h"
#include "fuzz/Fuzzziel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  using velmar::pakete::Paketinhalt;
  std::string meldung;
  const auto eintraege = Paketinhalt::AusVerzeichnis(velmar::fuzz::Text(daten, groesse), meldung);
  // A list comes with an empty message and a refusal with a filled one; both or neither traps.
  velmar::fuzz::Verlange(eintraege.has_value() == meldung.empty());
  if (eintraege) {
    velmar::fuzz::Verlange(eintraege->size() <= Paketinhalt::HoechstEintraege);
    // 64 is the length of a SHA-256 in hex; the digits themselves are not checked here.
    for (const auto& e : *eintraege) velmar::fuzz::Verlange(e.Groesse >= 0 && e.Sha256.size() == 64);
  }
  return 0;
}
