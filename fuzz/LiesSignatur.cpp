// "signatur.json" as the package check reads it.
#include <string>

#include "Global.Pakete/Paketsignatur.h"
#include "fuzz/Fuzzziel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  using velmar::pakete::Paketsignatur;
  std::string meldung;
  const auto datei = Paketsignatur::LiesSignatur(velmar::fuzz::Text(daten, groesse), meldung);
  // Exactly one of the two answers.
  velmar::fuzz::Verlange(datei.has_value() == meldung.empty());
  if (datei) velmar::fuzz::Verlange(!datei->Zertifikate.empty() && datei->Zertifikate.size() <= 10);
  return 0;
}
