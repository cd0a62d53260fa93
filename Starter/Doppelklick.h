// The flow of a downloaded launcher copy that names a product ("velmar-studio
// (2).exe") and is started without arguments: it sets the launcher up in its base
// folder, installs the product with a desktop shortcut while a progress display
// shows what happens, and starts the product when the display says so.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>

#include "Starter/Anzeige/IStarteranzeige.h"
#include "Starter/Katalogeintrag.h"
#include "Starter/Starterbefehle.h"

namespace velmar::starter {

class Doppelklick {
 public:
  // With the display of the system (Starteranzeige::Neu), kept until the flow ends,
  // after the started product has ended. The exit code: 1 when cancelled or failed,
  // AbnormalesEnde when it failed with an error no command handles (shown on the
  // error page and logged first), 0 when the display was closed without a start,
  // else the start's.
  static int AusfuehrenAsync(Starterbefehle& befehle, const Katalogeintrag& eintrag,
                             const std::optional<std::filesystem::path>& eigenerPfad, std::stop_source& abbruch);
  // The uninstall entry's "Change" (the installer copy run with "--aendern"): the
  // same flow as a repair in its window, with the installed launcher as the one set
  // up where there is one, so that an older installer copy never replaces it.
  static int AendernAsync(Starterbefehle& befehle, const Katalogeintrag& eintrag,
                          const std::optional<std::filesystem::path>& eigenerPfad, std::stop_source& abbruch);
  // The same with the given display.
  static int AusfuehrenAsync(Starterbefehle& befehle, const Katalogeintrag& eintrag,
                             const std::optional<std::filesystem::path>& eigenerPfad, std::stop_source& abbruch,
                             IStarteranzeige& anzeige);
};

}  // namespace velmar::starter
