// RFC 3161 tokens as the package check verifies them, over a fixed signature value.
#include <optional>

#include "Global.Pakete/Zeitstempel.h"
#include "fuzz/Fuzzziel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  using velmar::pakete::Zeitstempel;
  std::optional<velmar::pakete::Zeitstempeltoken> fakten;
  const auto meldung = Zeitstempel::Pruefe(velmar::fuzz::Text(daten, groesse), "Signaturwert", fakten);
  velmar::fuzz::Verlange(meldung.Gut() == fakten.has_value());
  return 0;
}
