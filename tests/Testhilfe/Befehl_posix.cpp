/*
 * Fuehre hands program and folder to a Kind, whose default Ausgabe::Sammeln interleaves output and
 * error, and waits without a time limit; the questions about Wine and the host have fixed answers
 * here.
 */
#include "Testhilfe/Befehl.h"

#include <stdexcept>

#include "Plattform/Pfadtext.h"
#include "Testhilfe/Kind.h"

namespace velmar::test {

Befehlsausgabe Fuehre(const std::vector<std::string>& argumente, const std::filesystem::path& ordner) {
  if (argumente.empty()) throw std::invalid_argument("Fuehre: no program");
  Kind kind(Aufruf{.argumente = argumente, .ordner = ordner});
  Kind::Ende ende = kind.Warte();
  return {ende.code, std::move(ende.ausgabe)};
}

bool UnterWine() { return false; }

std::optional<std::string> WirtsprogrammeFehlen() { return std::nullopt; }

std::string WirtsPfad(const std::filesystem::path& pfad) { return dateien::Utf8(pfad); }

}  // namespace velmar::test
