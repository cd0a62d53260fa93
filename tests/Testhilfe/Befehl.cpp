#include "Testhilfe/Befehl.h"

#include <stdexcept>

#include "Testhilfe/Kind.h"

namespace velmar::test {

Befehlsausgabe Fuehre(const std::vector<std::string>& argumente, const std::filesystem::path& ordner) {
  if (argumente.empty()) throw std::invalid_argument("Fuehre: no program");
  Kind kind(Aufruf{.argumente = argumente, .ordner = ordner});
  Kind::Ende ende = kind.Warte();
  return {ende.code, std::move(ende.ausgabe)};
}

std::string FuehreOderWirf(const std::vector<std::string>& argumente, const std::filesystem::path& ordner) {
  auto ergebnis = Fuehre(argumente, ordner);
  if (ergebnis.code != 0) {
    std::string befehl;
    for (const auto& a : argumente) befehl += (befehl.empty() ? "" : " ") + a;
    throw std::runtime_error(befehl + " failed (" + std::to_string(ergebnis.code) + "):\n" + ergebnis.text);
  }
  return ergebnis.text;
}

}  // namespace velmar::test
