/*
 * Sends a command one of two ways: a program given by a path whose file begins with "MZ" runs as a
 * Kind, anything else as a Wirtsprozess. The second way is open only under Wine, which UnterWine
 * tells by whether UnixPfad yields a path for the temporary folder.
 */
#include "Testhilfe/Befehl.h"

#include <fstream>
#include <stdexcept>

#include "Plattform/Pfadtext.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/Wirtsprozess.h"

namespace velmar::test {

namespace {

// A program named by its path whose file starts as every Windows program does ("MZ").
bool IstWindowsprogramm(const std::string& programm) {
  // A bare name such as "openssl" is not looked up and so counts as the host's.
  if (programm.find_first_of("/\\") == std::string::npos) return false;
  std::ifstream datei(dateien::Pfad(programm), std::ios::binary);
  char anfang[2] = {};
  // A missing file or one shorter than two bytes fails the read.
  return datei.read(anfang, sizeof anfang) && anfang[0] == 'M' && anfang[1] == 'Z';
}

}  // namespace

Befehlsausgabe Fuehre(const std::vector<std::string>& argumente, const std::filesystem::path& ordner) {
  if (argumente.empty()) throw std::invalid_argument("Fuehre: no program");
  if (IstWindowsprogramm(argumente[0])) {
    Kind kind(Aufruf{.argumente = argumente, .ordner = ordner});
    Kind::Ende ende = kind.Warte();
    return {ende.code, std::move(ende.ausgabe)};
  }
  if (auto fehlt = WirtsprogrammeFehlen()) throw std::runtime_error(argumente[0] + ": " + *fehlt);
  return Wirtsprozess(argumente, ordner).Warte(std::chrono::minutes(2));
}

bool UnterWine() { return UnixPfad(std::filesystem::temp_directory_path()).has_value(); }

std::optional<std::string> WirtsprogrammeFehlen() {
  if (UnterWine()) return std::nullopt;
  return "Die Programme des Wirts (openssl, python3, zip, nginx …) gibt es nur unter Wine, nicht unter Windows selbst";
}

std::string WirtsPfad(const std::filesystem::path& pfad) {
  if (auto unix = UnixPfad(pfad)) return *unix;
  return dateien::Utf8(pfad);
}

}  // namespace velmar::test
