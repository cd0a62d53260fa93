#include "Global.Aktualisierung/Ablage.h"

#include <exception>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "Global.Aktualisierung/Fassungsnummer.h"
#include "Global.Aktualisierung/Fassungswechsel.h"
#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

namespace {

// "{name}.alt-" and 8 random lower-case hexadecimal digits.
fs::path BeiseiteName(const fs::path& ziel) {
  static constexpr char Ziffern[] = "0123456789abcdef";
  std::random_device zufall;
  std::uniform_int_distribution<int> ziffer(0, 15);
  std::string name = ziel.filename().string() + ".alt-";
  for (int i = 0; i < 8; ++i) name += Ziffern[ziffer(zufall)];
  return ziel.parent_path() / name;
}

// Only the files directly in a folder, by a test on their names; a folder that cannot be
// listed raises.
template <class Tu>
void FuerJedenEintrag(const fs::path& ordner, Tu&& tu) {
  std::vector<fs::directory_entry> eintraege;
  std::error_code fehler;
  for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler))
    eintraege.push_back(*it);
  if (fehler) WirfSystemfehler(fehler, "Lesen von „" + ordner.string() + "“");
  for (const fs::directory_entry& eintrag : eintraege) tu(eintrag);
}

bool IstOrdnerSelbst(const fs::directory_entry& eintrag) {
  std::error_code fehler;
  return eintrag.symlink_status(fehler).type() == fs::file_type::directory;
}

}  // namespace

void Ablage::Aktivieren(const std::string& fassung) const {
  // Only a version number names a version folder: no text leads outside "fassungen".
  if (!Fassungsnummer::Gueltig(fassung) ||
      !dateien::IstDatei(Fassungsordner(fassung) / Datei(vorgaben_.Hauptprogramm)))
    throw Fehler(Fehlerart::EinAusgabe, "Fassung " + fassung + " ist nicht installiert.");
  ResteWeg();
  for (const std::string& name : vorgaben_.FesteOrte) {
    if (vorgaben_.Starter && name == *vorgaben_.Starter) continue;
    const fs::path quelle = Fassungsordner(fassung) / Datei(name);
    if (dateien::IstDatei(quelle)) Ersetze(quelle, Programm(name));
  }
}

void Ablage::Ersetze(const fs::path& quelle, const fs::path& ziel) {
  // A source that cannot be read is not the target's fault: the target stays where it is.
  const dateien::Deskriptor von = dateien::OeffneZumLesen(quelle);
  try {
    dateien::KopiereUeber(von, ziel);
    return;
  } catch (const Fehler& f) {
    std::error_code fehler;
    // Without a target, moving it aside could not help, so the error goes on. symlink_status looks
    // at the link itself, so a link pointing nowhere still counts as a target.
    if (!f.IstEinAusgabeOderZugriff() || !fs::exists(fs::symlink_status(ziel, fehler))) throw;
  }
  // The running program keeps its file under the new name; the next start uses the copy.
  fs::path beiseite = BeiseiteName(ziel);
  while (!dateien::VerschiebeOhneErsetzen(ziel, beiseite)) beiseite = BeiseiteName(ziel);
  dateien::KopiereUeber(von, ziel);
}

void Ablage::ResteWeg() const {
  if (!dateien::IstOrdner(ort_)) return;
  FuerJedenEintrag(ort_, [](const fs::directory_entry& eintrag) {
    if (!IstOrdnerSelbst(eintrag) && eintrag.path().filename().string().find(".alt-") != std::string::npos)
      TryWeg(eintrag.path());
  });
}

void Ablage::Aufraeumen(const StandZeiger& s) const {
  if (!s) WirfArgument("s");
  const fs::path fassungen = Fassungen();
  if (!dateien::IstOrdner(fassungen)) return;
  FuerJedenEintrag(fassungen, [](const fs::directory_entry& eintrag) {
    if (IstOrdnerSelbst(eintrag) && eintrag.path().filename().string().ends_with(".teil")) TryWeg(eintrag.path());
  });
  for (const std::string& fassung : Fassungswechsel::ZuLoeschen(Installiert(), s, vorgaben_.Hoechstens))
    TryWeg(Fassungsordner(fassung));
}

void Ablage::Weg(const fs::path& pfad) { dateien::EntferneBaum(pfad); }

void Ablage::TryWeg(const fs::path& pfad) noexcept { dateien::TryEntferneBaum(pfad); }

}  // namespace velmar::aktualisierung
