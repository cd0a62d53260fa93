// The products the launcher serves, compiled in.
#pragma once

#include <string_view>
#include <vector>

#include "Starter/Katalogeintrag.h"

namespace velmar::starter {

class Katalog {
 public:
  // Every entry in catalog order. The entries live as long as the program, so the
  // pointers below stay valid and compare equal for the same product.
  static const std::vector<Katalogeintrag>& Alle();

  // The entry whose product id equals `produkt` exactly (case-sensitive); nullptr when none.
  static const Katalogeintrag* Finde(std::string_view produkt);

  // The entry a program file name names ("velmar-studio.exe", "velmar-studio (2).exe");
  // nullptr when none. An absent path is the empty text. Slash and backslash both
  // separate folders on every system, so a Windows path reads the same everywhere.
  static const Katalogeintrag* AusProgrammname(std::string_view pfad);
  // The entry whose installer copy the program file is ("velmar-studio-installer.exe",
  // letter case ignored); nullptr when none.
  static const Katalogeintrag* AusInstaller(std::string_view pfad);
};

}  // namespace velmar::starter
