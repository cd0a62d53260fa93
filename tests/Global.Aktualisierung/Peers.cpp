#include "Peers.h"

#include <sstream>

#include "Testhilfe/Befehl.h"

namespace velmar::test {

std::map<std::string, std::string> LnkInfo(const std::filesystem::path& link) {
  // Lines of the form "\tLocal path\t\t\t: C:\P\a.exe".
  std::istringstream ausgabe(FuehreOderWirf({"lnkinfo", link.string()}));
  std::map<std::string, std::string> felder;
  for (std::string zeile; std::getline(ausgabe, zeile);) {
    const auto trenner = zeile.find(": ");
    if (zeile.empty() || zeile[0] != '\t' || trenner == std::string::npos) continue;
    const auto ende = zeile.find_last_not_of('\t', trenner - 1);
    felder[zeile.substr(1, ende)] = zeile.substr(trenner + 2);
  }
  return felder;
}

std::string DesktopEintragFehler(const std::filesystem::path& eintrag) {
  const Befehlsausgabe a = Fuehre({"desktop-file-validate", eintrag.string()});
  // Hints name legal choices the validator merely remarks on (two main categories).
  std::istringstream zeilen(a.text);
  std::string fehler;
  for (std::string zeile; std::getline(zeilen, zeile);)
    if (zeile.find(": hint: ") == std::string::npos) fehler += zeile + "\n";
  return a.code == 0 ? fehler : "Exit " + std::to_string(a.code) + ": " + a.text;
}

}  // namespace velmar::test
