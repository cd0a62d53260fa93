// The user's folders that the desktop registration writes into.
#pragma once

#include <filesystem>

namespace velmar::aktualisierung {

struct Systemorte {
  std::filesystem::path Startmenue;     // start-menu programs (empty where the system has none)
  std::filesystem::path Desktop;        // the user's desktop
  std::filesystem::path Anwendungen;    // XDG applications folder
  std::filesystem::path Konfiguration;  // XDG configuration folder

  // The folders of the running user: "$XDG_DATA_HOME/applications" (else
  // "~/.local/share/applications"), "$XDG_CONFIG_HOME" (else "~/.config"), the
  // desktop named by XDG_DESKTOP_DIR in "user-dirs.dirs" of that configuration
  // folder ("$HOME/…" or absolute), else "~/Desktop"; no start menu outside Windows.
  // Empty variables count as unset.
  static Systemorte Eigene();
  // The user's data folder: "$XDG_DATA_HOME", else "~/.local/share".
  static std::filesystem::path Daten();

  friend bool operator==(const Systemorte&, const Systemorte&) = default;
};

}  // namespace velmar::aktualisierung
