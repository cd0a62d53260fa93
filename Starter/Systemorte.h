// The user's folders that the desktop registration writes into (made in Starterumgebung.cpp).
#pragma once

#include <filesystem>

namespace velmar::starter {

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

  friend bool operator==(const Systemorte&, const Systemorte&) = default;
};

}  // namespace velmar::starter
