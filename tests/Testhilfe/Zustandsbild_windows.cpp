/*
 * Reads the listing of a registry tree into the string entries of a state picture, and writes such
 * entries back under HKCU. Keys and values share one map: a key maps to "<schluessel>", a value to
 * its type and data as listed. Both directions therefore depend on the same spelling.
 */
#include "Testhilfe/Zustandsbild.h"

#include <string_view>

#include "Plattform/Registrierung.h"
#include "Testhilfe/Registrierungsbaum.h"

namespace velmar::test {

namespace intern {

// Registrierungsinhalt's "[key]" and "  value: type = data" lines, one entry each.
void NimmRegistrierung(const std::string& pfad, std::map<std::string, std::string>& eintraege) {
  const std::string text = Registrierungsinhalt(pfad);
  if (text == "(fehlt)") return;
  std::string schluessel;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto ende = rest.find('\n');
    const std::string_view zeile = rest.substr(0, ende);
    rest.remove_prefix(ende == std::string_view::npos ? rest.size() : ende + 1);
    if (zeile.starts_with("[")) {
      // The name in brackets is relative to pfad: "[a\b]" appends "\a\b", while "[]" with its two
      // characters is pfad itself.
      schluessel = "HKCU\\" + pfad + (zeile.size() > 2 ? "\\" + std::string(zeile.substr(1, zeile.size() - 2)) : "");
      eintraege[schluessel] = "<schluessel>";
    } else if (const auto trenner = zeile.find(": "); trenner != std::string_view::npos) {
      eintraege[schluessel + "\\" + std::string(zeile.substr(2, trenner - 2))] = std::string(zeile.substr(trenner + 2));
    }
  }
}

}  // namespace intern

void StelleRegistrierungHer(const Zustandsbild& bild) {
  constexpr std::string_view wurzel = "HKCU\\";
  for (const auto& [name, inhalt] : bild.eintraege) {
    if (!name.starts_with(wurzel)) continue;
    if (inhalt == "<schluessel>") {
      registrierung::Schluessel::Benutzer(name.substr(wurzel.size()));
      continue;
    }
    const auto trenner = name.rfind('\\');
    const registrierung::Schluessel schluessel =
        registrierung::Schluessel::Benutzer(name.substr(wurzel.size(), trenner - wurzel.size()));
    // The listing's "@" is the value without a name, which the registry addresses by an empty
    // string.
    const std::string wert = name.substr(trenner + 1) == "@" ? "" : name.substr(trenner + 1);
    // Eight characters open the text and one quote ends it: Text = "abc" has 12, so 12 - 9 leaves
    // the three of abc.
    if (inhalt.starts_with("Text = \"") && inhalt.ends_with("\""))
      schluessel.SetzeText(wert, inhalt.substr(8, inhalt.size() - 9));
    else if (inhalt.starts_with("Zahl = "))
      schluessel.SetzeZahl(wert, static_cast<std::uint32_t>(std::stoul(inhalt.substr(7))));
    else if (inhalt == "Leer")
      schluessel.SetzeLeer(wert);
  }
}

}  // namespace velmar::test
