/*
 * Chooses a display by asking the system in order: a window, then the error stream as a terminal,
 * then silence. ImTerminal answers null when it does not apply, which lets Neu fall through.
 */
#include "Starter/Anzeige/Starteranzeige.h"

#include "Plattform/Fenster.h"
#include "Plattform/Terminal.h"
#include "Starter/Anzeige/Aufgabenfenster.h"
#include "Starter/Anzeige/Terminalanzeige.h"
#include "Starter/Anzeige/Terminalzeile.h"

namespace velmar::starter {

std::unique_ptr<IStarteranzeige> Starteranzeige::Neu(const std::filesystem::path& desktop) {
  if (fenster::Fenster::Verfuegbar()) return std::make_unique<Aufgabenfenster>(desktop);
  if (auto anzeige = ImTerminal(desktop)) return anzeige;
  return std::make_unique<Stilleanzeige>();
}

std::unique_ptr<IStarteranzeige> Starteranzeige::ImTerminal(const std::filesystem::path& desktop) {
  if (!terminal::FehlerstromIstTerminal()) return nullptr;
  // The line is a function-local static, so each display made here writes through the same object.
  return std::make_unique<Terminalanzeige>(Terminalzeile::Fehlerstrom(), desktop);
}

bool Starteranzeige::AnzeigeWeg() { return fenster::Fenster::AnzeigeWeg(); }

}  // namespace velmar::starter
