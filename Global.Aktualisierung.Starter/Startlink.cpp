/*
 * Turns a link text into a command and a product id by consuming one view from the left: scheme,
 * separator, command, slash, product, end. The helpers shorten the remaining view, so the steps
 * depend on their order, and the first mismatch ends the reading with nothing. The product is
 * copied into the result, which therefore does not refer to the caller's text.
 */
#include "Global.Aktualisierung.Starter/Startlink.h"

#include <algorithm>

#include "Global.Aktualisierung.Starter/Produktname.h"
#include "Plattform/Text.h"

namespace velmar::anbindung {

namespace {

bool IstAsciiBuchstabe(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IstKleinOderZiffer(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool IstProduktzeichen(char c) noexcept { return IstKleinOderZiffer(c) || c == '-'; }

// Takes the leading run of characters that satisfy `passt` off `rest`.
template <typename Praedikat>
std::string_view NimmSolange(std::string_view& rest, Praedikat passt) {
  const auto ende = std::find_if_not(rest.begin(), rest.end(), passt);
  const auto anzahl = static_cast<std::size_t>(ende - rest.begin());
  const std::string_view genommen = rest.substr(0, anzahl);
  rest.remove_prefix(anzahl);
  return genommen;
}

bool NimmVorne(std::string_view& rest, std::string_view vorne) noexcept {
  // On a mismatch the view stays as it was.
  if (!rest.starts_with(vorne)) return false;
  rest.remove_prefix(vorne.size());
  return true;
}

}  // namespace

// An exact reader in place of a regular expression: one pass over the text, so it
// needs no match time limit.
std::optional<Startauftrag> Startlink::Lies(std::optional<std::string_view> text) {
  if (!text || text::Utf16Laenge(*text) > Hoechstlaenge) return std::nullopt;
  std::string_view rest = *text;

  constexpr std::string_view schema = "velmar";
  if (rest.size() < schema.size() || !text::GleichOhneAsciiFall(rest.substr(0, schema.size()), schema))
    return std::nullopt;
  rest.remove_prefix(schema.size());
  if (!NimmVorne(rest, "://")) return std::nullopt;

  const std::string_view befehl = NimmSolange(rest, IstAsciiBuchstabe);
  if (befehl.empty() || !NimmVorne(rest, "/")) return std::nullopt;

  const std::string_view produkt = NimmSolange(rest, IstProduktzeichen);
  if (!IstProduktname(produkt)) return std::nullopt;
  if (!rest.empty() && rest != "/") return std::nullopt;

  const std::string wort = text::AsciiKlein(befehl);
  if (wort == "starte") return Startauftrag{Startbefehl::Starte, std::string(produkt)};
  if (wort == "installiere") return Startauftrag{Startbefehl::Installiere, std::string(produkt)};
  return std::nullopt;
}

}  // namespace velmar::anbindung
