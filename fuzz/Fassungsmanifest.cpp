// "manifest.json": a manifest that passes the checks keeps passing them in the
// canonical form the store writes.
#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"
#include "fuzz/Fuzzziel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  using velmar::aktualisierung::Fassungsmanifest;
  const auto gelesen = Fassungsmanifest::Lies(velmar::fuzz::Text(daten, groesse));
  velmar::fuzz::Verlange(gelesen.Manifest.has_value() == gelesen.Fehler.Gut());
  if (gelesen.Manifest)
    velmar::fuzz::Verlange(
        Fassungsmanifest::Lies(Fassungsmanifest::ZuJson(*gelesen.Manifest)).Manifest.has_value());
  return 0;
}
