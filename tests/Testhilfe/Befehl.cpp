/*
 * Turns a non-zero exit code from Fuehre into an exception whose text holds the command, joined by
 * blanks without quoting, the code and the output.
 */
#include "Testhilfe/Befehl.h"

#include <stdexcept>

namespace velmar::test {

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
