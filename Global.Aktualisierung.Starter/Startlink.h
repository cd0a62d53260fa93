// The "velmar://{befehl}/{produkt}" links the desktop hands to the launcher.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmar::anbindung {

// The commands a link may name.
enum class Startbefehl { Starte = 0, Installiere = 1 };

// A parsed link: the command and the product id as written in the link.
struct Startauftrag {
  Startbefehl Befehl = Startbefehl::Starte;
  std::string Produkt;

  friend bool operator==(const Startauftrag&, const Startauftrag&) = default;
};

class Startlink {
 public:
  // Maximum length of a link, in UTF-16 code units.
  static constexpr std::size_t Hoechstlaenge = 100;

  // Reads "velmar://{befehl}/{produkt}" with an optional final "/": the scheme in any
  // letter case, the command "starte" or "installiere" in ASCII letters of any case,
  // the product id in lower case ([a-z0-9][a-z0-9-]{0,63}). Nothing for an absent
  // text, one longer than 100 characters, or anything else (a trailing line break too).
  static std::optional<Startauftrag> Lies(std::optional<std::string_view> text);
};

}  // namespace velmar::anbindung
