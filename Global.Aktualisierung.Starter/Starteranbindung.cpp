/*
 * Turns the raw text of a restart file into an argument list, or into nothing as soon as one check
 * fails, so a partly read list never comes out. Length and blankness are checked on the plain
 * text, the entry count on the parsed array before any string is copied.
 */
#include "Global.Aktualisierung.Starter/Starteranbindung.h"

#include <boost/json.hpp>

#include "Plattform/Dateien.h"
#include "Plattform/Json.h"
#include "Plattform/Text.h"

namespace velmar::anbindung {

std::optional<std::vector<std::string>> Starteranbindung::NeustartArgumente(
    std::optional<std::string_view> inhalt) {
  if (!inhalt) return std::nullopt;
  const std::string_view text = dateien::OhneBom(*inhalt);
  if (text::Utf16Laenge(text) > HoechsteLaenge || text::IstNurLeerraum(text)) return std::nullopt;

  const json::Dokument dokument = json::LiesStreng(text);
  if (!dokument.wert || !dokument.wert->is_array()) return std::nullopt;
  const boost::json::array& eintraege = dokument.wert->get_array();
  // Exactly 100 entries still pass. An empty array passes too and gives an empty list, which
  // callers can tell from nothing.
  if (eintraege.size() > HoechstensArgumente) return std::nullopt;

  std::vector<std::string> argumente;
  argumente.reserve(eintraege.size());
  for (const boost::json::value& eintrag : eintraege) {
    if (!eintrag.is_string()) return std::nullopt;
    // An argument is passed on as a C string: a NUL would cut it short.
    const boost::json::string& argument = eintrag.get_string();
    if (std::string_view(argument).find('\0') != std::string_view::npos) return std::nullopt;
    argumente.emplace_back(argument);
  }
  return argumente;
}

}  // namespace velmar::anbindung
