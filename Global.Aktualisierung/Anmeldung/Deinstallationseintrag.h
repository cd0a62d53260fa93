// The entry that lists a product among the user's installed programs on Windows,
// with the registry value each field becomes.
#pragma once

#include <optional>
#include <string>

namespace velmar::aktualisierung {

struct Deinstallationseintrag {
  std::string Schluessel{};                // the product's key below the uninstall path
  std::string Anzeigename{};               // "DisplayName"
  std::string Symbol{};                    // "DisplayIcon"
  std::optional<std::string> Fassung{};    // "DisplayVersion"; without it an older value stays
  std::string Deinstallieren{};            // "UninstallString"
  std::string Ort{};                       // "InstallLocation"
  std::optional<std::string> Aendern{};    // "ModifyPath"; without it "NoModify" is 1
  std::string Herausgeber{};               // "Publisher"

  friend bool operator==(const Deinstallationseintrag&, const Deinstallationseintrag&) = default;
};

}  // namespace velmar::aktualisierung
