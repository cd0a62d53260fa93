#include "Testhilfe/Zustandsbild.h"

#include <string_view>

#include "Testhilfe/Registrierungsbaum.h"

namespace velmar::test::intern {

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
      schluessel = "HKCU\\" + pfad + (zeile.size() > 2 ? "\\" + std::string(zeile.substr(1, zeile.size() - 2)) : "");
      eintraege[schluessel] = "<schluessel>";
    } else if (const auto trenner = zeile.find(": "); trenner != std::string_view::npos) {
      eintraege[schluessel + "\\" + std::string(zeile.substr(2, trenner - 2))] = std::string(zeile.substr(trenner + 2));
    }
  }
}

}  // namespace velmar::test::intern
