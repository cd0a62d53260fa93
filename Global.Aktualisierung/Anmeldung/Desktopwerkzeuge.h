// The Linux desktop's own tools, which make what the launcher wrote take effect at
// once: the user's MIME database and desktop-entry cache are rebuilt, a desktop
// shortcut is marked as trusted. Best effort: a tool that is not installed is
// skipped, one that fails is ignored, one that hangs is ended after its time, and
// nothing here ever fails the command. The tools run directly with their argument
// lists, never through a shell.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Anmeldung/Systemorte.h"

namespace velmar::aktualisierung {

struct Desktopwerkzeuge {
  struct Aufruf {
    std::string Programm;  // looked up on PATH
    std::vector<std::string> Argumente;
  };

  // Starts every call whose program is on PATH, all at once, and waits at most
  // `frist` for their ends; a call still running then is ended with what it
  // started. True when every call ran and ended with exit code 0. Never raises.
  static bool Fuehre(const std::vector<Aufruf>& aufrufe, std::chrono::milliseconds frist) noexcept;

  // "update-mime-database" on the MIME folder (Systemanmeldung::MimeOrdner) and
  // "update-desktop-database" on the applications folder, for the folders that
  // exist: the file types, the product's URL schemes and the launcher's "velmar"
  // scheme then work when the command ends, not at the desktop's next refresh.
  static bool Auffrischen(const Systemorte& orte, std::chrono::milliseconds frist) noexcept;
};

}  // namespace velmar::aktualisierung
