#include "Global.Aktualisierung/Ablage/Dateisuche.h"

#include <algorithm>
#include <deque>
#include <string>
#include <system_error>
#include <vector>

#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

namespace {

// The real sub-folders (no links to folders), in ordinal order of their names.
std::vector<fs::path> Unterordner(const fs::path& ordner) {
  std::vector<std::string> namen;
  for (dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(ordner)) {
    if (eintrag.ordner) namen.push_back(std::move(eintrag.name));
  }
  std::sort(namen.begin(), namen.end(), text::OrdinalKleiner{});
  std::vector<fs::path> pfade;
  pfade.reserve(namen.size());
  for (const std::string& name : namen) pfade.push_back(ordner / dateien::Pfad(name));
  return pfade;
}

}  // namespace

std::optional<fs::path> SucheDatei(const fs::path& ordner, std::string_view dateiname) {
  if (dateiname.empty() || dateiname.find('/') != std::string_view::npos) WirfArgument("dateiname");
  std::deque<fs::path> offen{ordner};
  while (!offen.empty()) {
    const fs::path aktuell = std::move(offen.front());
    offen.pop_front();
    fs::path kandidat = aktuell / dateien::Pfad(dateiname);
    if (dateien::IstDatei(kandidat)) return kandidat;
    for (fs::path& unter : Unterordner(aktuell)) offen.push_back(std::move(unter));
  }
  return std::nullopt;
}

}  // namespace velmar::aktualisierung
