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
  // Hints remark on legal choices (two main categories). The validator of Debian 12
  // predates version 1.5 of the desktop entry format and calls "Version=1.5"
  // unknown; that is its only error it may report.
  std::istringstream zeilen(a.text);
  std::string fehler;
  for (std::string zeile; std::getline(zeilen, zeile);) {
    const bool hinweis = zeile.find(": hint: ") != std::string::npos;
    const bool fassung15 = zeile.ends_with(
        ": error: value \"1.5\" for key \"Version\" in group \"Desktop Entry\" is not a known version");
    if (!hinweis && !fassung15) fehler += zeile + "\n";
  }
  if (a.code != 0 && fehler.empty() && a.text.find(": error: ") == std::string::npos)
    return "Exit " + std::to_string(a.code) + ": " + a.text;
  return fehler;
}

}  // namespace velmar::test
