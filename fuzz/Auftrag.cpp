// A source's order file "fassungen/{fassung}/{rid}.json": whatever it names,
// the package's address stays a file of that version's folder.
#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"
#include "Global.Paketvertrag/Namen.h"
#include "Global.Aktualisierung/Quellen/Quellaufbau.h"
#include "fuzz/Fuzzziel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  using velmar::aktualisierung::Fassungsmanifest;
  using velmar::aktualisierung::Quellaufbau;
  constexpr std::string_view ordner = "fassungen/1.2.3.4/";
  const auto auftrag = Quellaufbau::LiesAuftrag("1.2.3.4", velmar::fuzz::Text(daten, groesse));
  // Refusing the input is a valid answer, so only an accepted order is checked.
  if (auftrag) {
    velmar::fuzz::Verlange(auftrag->Url.starts_with(ordner));
    const std::string_view datei = std::string_view(auftrag->Url).substr(ordner.size());
    velmar::fuzz::Verlange(datei.find('/') == std::string_view::npos && Fassungsmanifest::PfadSicher(datei));
    velmar::fuzz::Verlange(velmar::aktualisierung::IstSha256(auftrag->Sha256));
  }
  return 0;
}
