// Runtime identifiers, product names and SHA-256 texts: texts with a fixed syntax.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "Global.Aktualisierung.Starter/Produktname.h"
#include "Plattform/Fehlermeldung.h"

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

// The message when a "/"-separated name of the path is one a Windows system cannot
// hold, else none: a device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1 to
// COM9, LPT1 to LPT9, also with ¹ ² ³ and with any extension or blanks before it,
// in any letter case), a name ending in a dot or a blank, or one holding
// < > : " | ? * \ or a control character (U+0000 to U+001F). Windows would open the
// device, drop the ending or refuse the file, so a package with such a name works
// on one system and not on the other: package and manifest checks refuse it on
// every system alike.
Fehlermeldung WindowsNamensfehler(std::string_view pfad);

}  // namespace velmar::aktualisierung
