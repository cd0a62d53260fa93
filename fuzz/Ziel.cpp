// A source's "ziel.json".
#include "Global.Paketvertrag/Fassungsnummer.h"
#include "Global.Aktualisierung/Quellen/Quellaufbau.h"
#include "fuzz/Fuzzziel.h"

// Parses arbitrary bytes as a target: no result is acceptable, but a version that does come back
// must pass Fassungsnummer's own check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  using velmar::aktualisierung::Quellaufbau;
  const auto fassung = Quellaufbau::LiesZiel(velmar::fuzz::Text(daten, groesse));
  if (fassung) velmar::fuzz::Verlange(velmar::aktualisierung::Fassungsnummer::Gueltig(*fassung));
  return 0;
}
