// The launcher's status report, offered to the update source by the supervisor.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmar::aktualisierung {

struct Starterbericht {
  std::string Rid{};                       // the store's runtime identifier
  std::optional<std::string> Aktiv{};      // the active version
  std::optional<std::string> Vorher{};     // the version before the last switch
  std::optional<std::string> Probe{};      // the version on probation, absent without one
  bool Gesund = false;                     // active, not on probation, and the product runs
  std::vector<std::string> Installiert{};  // the installed versions
  std::vector<std::string> Gesperrt{};     // the blocked entries
  std::optional<std::string> Starter{};    // the first 12 characters of the launcher's SHA-256
  std::optional<std::string> Meldung{};    // the supervisor's last message
  std::optional<std::string> Protokoll{};  // an excerpt of the product log

  friend bool operator==(const Starterbericht&, const Starterbericht&) = default;
};

}  // namespace velmar::aktualisierung
