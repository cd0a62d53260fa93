// Runtime identifiers, product names and SHA-256 texts: texts with a fixed syntax.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "Global.Aktualisierung.Starter/Produktname.h"

namespace velmar::aktualisierung {

struct Rid {
  // The six known identifiers, in this order; compared exactly.
  static constexpr std::array<std::string_view, 6> Bekannte = {"win-x64",  "win-arm64",  "osx-x64",
                                                                "osx-arm64", "linux-x64", "linux-arm64"};
  static bool Bekannt(std::string_view rid) noexcept;
  // The identifier of this machine: system part, "-", "arm64" on 64-bit Arm and "x64" otherwise.
  static std::string Eigene();
  // Program files carry ".exe" exactly when the identifier begins with "win-".
  static bool IstWindows(std::string_view rid) noexcept { return rid.starts_with("win-"); }
};

// The product-name rule, shared with the links the desktop hands over.
using anbindung::IstProduktname;
// ^[0-9a-f]{64}$: exactly 64 lower-case hexadecimal digits.
bool IstSha256(std::string_view text) noexcept;

}  // namespace velmar::aktualisierung
