// "stand.json": whatever it holds reads as a state, and a state read from it
// reads back the same from its own JSON form.
#include "Global.Aktualisierung/Ablage/Stand.h"
#include "fuzz/Fuzzziel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  using velmar::aktualisierung::Stand;
  const velmar::aktualisierung::StandZeiger stand = Stand::AusJson(velmar::fuzz::Text(daten, groesse));
  velmar::fuzz::Verlange(stand != nullptr);
  velmar::fuzz::Verlange(*Stand::AusJson(Stand::ZuJson(*stand)) == *stand);
  return 0;
}
