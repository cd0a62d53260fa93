// Version numbers: four groups of one to nine ASCII digits joined by dots
// ("1.2.3.4", "2025.10.3.117"), ordered group by group as integers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::aktualisierung {

struct Fassungsnummer {
  // The four groups of a valid version number; nothing for any other text.
  static std::optional<std::array<std::uint32_t, 4>> Gruppen(std::string_view text) noexcept;
  static bool Gueltig(std::string_view text) noexcept { return Gruppen(text).has_value(); }
  static bool Gueltig(const std::string& text) noexcept { return Gruppen(text).has_value(); }
  static bool Gueltig(const char* text) noexcept { return text != nullptr && Gruppen(text).has_value(); }
  static bool Gueltig(const std::optional<std::string>& text) noexcept {
    return text && Gruppen(*text).has_value();
  }

  // Negative when a is older than b, zero when equal (1.2.3.4 = 1.02.3.4),
  // positive when newer. Both must be valid: anything else is a programming
  // error (Fehlerart::Argument).
  static int Vergleiche(std::string_view a, std::string_view b);

  // The shared comparer for sorting version lists, oldest first.
  struct Aelter {
    bool operator()(std::string_view a, std::string_view b) const { return Vergleiche(a, b) < 0; }
  };
  // Sorts valid version numbers oldest first; stable for equal versions.
  static void Sortiere(std::vector<std::string>& fassungen);
};

}  // namespace velmar::aktualisierung
