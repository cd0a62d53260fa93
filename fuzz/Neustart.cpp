// The product's restart file "{produkt}.neustart.json".
#include "Global.Aktualisierung.Starter/Starteranbindung.h"
#include "fuzz/Fuzzziel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  using velmar::anbindung::Starteranbindung;
  const auto argumente = Starteranbindung::NeustartArgumente(velmar::fuzz::Text(daten, groesse));
  // No value is an accepted answer for any input, so the upper bound is checked only on a list
  // that was read.
  if (argumente) velmar::fuzz::Verlange(argumente->size() <= Starteranbindung::HoechstensArgumente);
  return 0;
}
