#include "Starter/PaketpruefungDesStarters.h"

namespace velmar::starter {

aktualisierung::Paketpruefung PaketpruefungDesStarters() {
  return [](const std::filesystem::path&, const aktualisierung::FassungsAuftrag&, const std::string&,
            const std::string&) -> std::optional<std::string> {
    return "Die Paketprüfung ist in dieser Fassung des Starters noch nicht verfügbar.";
  };
}

}  // namespace velmar::starter
