#include "Starter/Anzeige/Starteranzeige.h"

#include "Plattform/Terminal.h"
#include "Starter/Anzeige/Fensteranzeige.h"
#include "Starter/Anzeige/Terminalanzeige.h"
#include "Starter/Anzeige/Terminalzeile.h"

namespace velmar::starter {

std::unique_ptr<IStarteranzeige> Starteranzeige::Neu(const std::filesystem::path& desktop) {
  if (auto fenster = Fensteranzeige(desktop)) return fenster;
  if (auto anzeige = ImTerminal(desktop)) return anzeige;
  return std::make_unique<Stilleanzeige>();
}

std::unique_ptr<IStarteranzeige> Starteranzeige::ImTerminal(const std::filesystem::path& desktop) {
  if (!terminal::FehlerstromIstTerminal()) return nullptr;
  return std::make_unique<Terminalanzeige>(Terminalzeile::Fehlerstrom(), desktop);
}

}  // namespace velmar::starter
