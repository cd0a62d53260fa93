// Resources built into the program: files that the build embeds as bytes
// (the built-in root certificate), found by their resource name.
#pragma once

#include <optional>
#include <string_view>

namespace velmar::pakete {

class Ressourcen {
 public:
  // The bytes of the resource, valid for the whole process; nothing when the
  // program carries no resource of that name (exact comparison).
  static std::optional<std::string_view> Finde(std::string_view name) noexcept;
};

}  // namespace velmar::pakete
