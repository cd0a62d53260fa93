/*
 * Starts launchers as one throw-away user and steers the product they run through files. The
 * constructor fills a list of variables; Starte(), Fuehre() and their relatives end in
 * StarteProgramm(), which passes that list on and collects the output lines in a shared record,
 * while FuehreGetrennt() takes its own way and leaves the record alone. The product ends only when
 * it finds an end order, so a test that runs it to its end calls Ende() first. The remaining
 * methods read back the log, the state and the store.
 */
#include "Nutzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

#include "Plattform/Pfadtext.h"
#include "Produktquelle.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Shared by the output callbacks of all launchers of the user; the mutex keeps their lines whole
// and guards the reads in Ausgabe().
struct Nutzer::Mitschrift {
  std::mutex mutex;
  std::string text;
};

namespace {

// The entry of that name takes the value; a new name comes last.
void Setze(Nutzer::Variablen& variablen, const std::string& name, const std::string& wert) {
  // Replacing in place keeps each name in the list once, so Umgebungszeilen() never gives two
  // lines for the same variable.
  const auto da = std::find_if(variablen.begin(), variablen.end(), [&](const auto& v) { return v.first == name; });
  if (da != variablen.end())
    da->second = wert;
  else
    variablen.emplace_back(name, wert);
}

}  // namespace

Nutzer::Nutzer(Art art) : ausgabe_(std::make_shared<Mitschrift>()) {
  fs::create_directories(Quelle());
  // The pace of the launcher's supervision and its intake's retries shortened, so that
  // a test takes milliseconds.
  umgebung_ = {{"HOME", dateien::Utf8(Heim())},
               {"XDG_DATA_HOME", dateien::Utf8(Daten())},
               {"XDG_CONFIG_HOME", dateien::Utf8(Konfiguration())},
               {"STUDIO_AUFRUFE", dateien::Utf8(Aufrufdatei())},
               {"STUDIO_ENDE", dateien::Utf8(Endedatei())},
               {"VELMAR_TAKT_MS", "20"},
               {"VELMAR_NEUSTARTABSTAND_MS", "50"},
               {"VELMAR_NEUSTARTPAUSE_MS", "1"},
               // A failed final move of an intake is tried again soon.
               {"VELMAR_VERSCHIEBEPAUSE_MS", "10"}};
  if (art.Laufzeitordner) {
    const fs::path laufzeit = neben_ / "laufzeit";
    fs::create_directory(laufzeit);
    fs::permissions(laufzeit, fs::perms::owner_all);
    Setze("XDG_RUNTIME_DIR", dateien::Utf8(laufzeit));
  }
  // Applied last, so that these values also replace an XDG_RUNTIME_DIR set just above.
  for (const auto& [name, wert] : art.Umgebung) Setze(name, wert);
}

fs::path Nutzer::Herunterladen(const std::string& name) const {
  const fs::path kopie = heim_ / "Downloads" / name;
  fs::create_directories(kopie.parent_path());
  fs::copy_file(GebauterStarter(), kopie, fs::copy_options::overwrite_existing);
  return kopie;
}

void Nutzer::Setze(const std::string& name, const std::string& wert) { test::Setze(umgebung_, name, wert); }

void Nutzer::VertraueAuf(const fs::path& zertifikate) { Setze("SSL_CERT_FILE", dateien::Utf8(zertifikate)); }

// Works on a copy: `dazu` holds for one start only, while Setze() changes umgebung_ and so every
// later start.
Nutzer::Variablen Nutzer::Umgebung(const Variablen& dazu) const {
  Variablen alle = umgebung_;
  for (const auto& [name, wert] : dazu) test::Setze(alle, name, wert);
  return alle;
}

std::vector<std::string> Nutzer::Umgebungszeilen(const Variablen& dazu) const {
  std::vector<std::string> zeilen;
  for (const auto& [name, wert] : Umgebung(dazu)) zeilen.push_back(name + "=" + wert);
  return zeilen;
}

system::Unterprozess Nutzer::Starte(std::vector<std::string> argumente, const Variablen& dazu) const {
  return StarteProgramm(GebauterStarter(), std::move(argumente), dazu);
}

system::Unterprozess Nutzer::StarteProgramm(const fs::path& programm, std::vector<std::string> argumente,
                                            const Variablen& dazu) const {
  system::Startauftrag auftrag;
  auftrag.Programm = programm;
  auftrag.Argumente = std::move(argumente);
  auftrag.Umgebung = Umgebung(dazu);
  auftrag.AusgabeLesen = true;
  // The record outlives the user when a launcher does.
  return system::Unterprozess::Starte(auftrag, [ausgabe = ausgabe_](std::string zeile) {
    std::lock_guard sperre(ausgabe->mutex);
    ausgabe->text += zeile + "\n";
  });
}

int Nutzer::Fuehre(std::vector<std::string> argumente) const {
  return FuehreProgramm(GebauterStarter(), std::move(argumente));
}

int Nutzer::FuehreProgramm(const fs::path& programm, std::vector<std::string> argumente, const Variablen& dazu) const {
  auto prozess = StarteProgramm(programm, std::move(argumente), dazu);
  // -1 stands for two cases: still running after 60 seconds, or ended without an exit code.
  if (!WarteBis([&] { return !prozess.Laeuft(); }, 60s)) return -1;
  return prozess.Exitcode().value_or(-1);
}

int Nutzer::Velmar(std::vector<std::string> argumente) const { return FuehreProgramm(Starter(), std::move(argumente)); }

Lauf Nutzer::FuehreGetrennt(const fs::path& programm, const std::vector<std::string>& argumente,
                            const Variablen& dazu) const {
  return test::Fuehre(programm, argumente, Umgebungszeilen(dazu));
}

// The "--" is left out when there is nothing to hand on, so the launcher's command line then ends
// with the source.
int Nutzer::StarteStudio(std::vector<std::string> produktArgumente) const {
  std::vector<std::string> argumente{"--starte", "studio", "--quelle", dateien::Utf8(Quelle())};
  if (!produktArgumente.empty()) argumente.push_back("--");
  argumente.insert(argumente.end(), produktArgumente.begin(), produktArgumente.end());
  return Fuehre(argumente);
}

std::string Nutzer::Ausgabe() const {
  std::lock_guard sperre(ausgabe_->mutex);
  return ausgabe_->text;
}

void Nutzer::Ende(int code, const std::optional<std::string>& neustart) const {
  // The restart file comes before the end order: the product waits for the order alone and looks
  // for the ".json" once, right after taking it. Written the other way round, the product could
  // end without its restart.
  if (neustart) Schreibe(dateien::Pfad(dateien::Utf8(Endedatei()) + ".json"), *neustart);
  // Complete before the product can take it: an empty order would end it with no code.
  SchreibeGanz(Endedatei(), std::to_string(code));
}

// The order counts as taken when its file is gone, since the product moves it away. The script
// looks about every 20 ms, so 500 ms give a waiting one some 25 tries; if none takes it, the order
// is withdrawn, or it would end the next product started.
void Nutzer::OhneWaisen() const {
  Ende(0);
  if (!WarteBis([&] { return !fs::exists(Endedatei()); }, 500ms)) KeinEnde();
}

void Nutzer::KeinEnde() const {
  fs::remove(Endedatei());
  fs::remove(dateien::Pfad(dateien::Utf8(Endedatei()) + ".json"));
}

std::vector<std::vector<std::string>> Nutzer::Aufrufe() const { return Produktquelle::Aufrufe(Aufrufdatei()); }

// The end order lies ready before the start, so the product ends with 0 as soon as it has recorded
// its call. Afterwards order and record are removed, and the test's own Aufrufe() begins empty. A
// failed ASSERT_EQ leaves only this method, not the calling test.
void Nutzer::Installiere() const {
  Produktquelle::Veroeffentliche(Quelle(), "1.0.0.0", true);
  Ende(0);
  ASSERT_EQ(StarteStudio(), 0) << Ausgabe();
  KeinEnde();
  fs::remove(Aufrufdatei());
}

std::vector<std::string> Nutzer::Meldungen() const {
  std::vector<std::string> texte;
  if (!fs::exists(Protokoll())) return texte;
  for (const auto& eintrag : LiesProtokoll(Lies(Protokoll()))) texte.push_back(eintrag.Text);
  return texte;
}

aktualisierung::StandZeiger Nutzer::Zustand() const {
  return aktualisierung::Stand::AusJson(Lies(Ablage() / "stand.json"));
}

std::vector<std::string> Nutzer::Reste() const {
  std::vector<std::string> reste;
  std::error_code fehler;
  if (!fs::exists(Ablage(), fehler)) return reste;
  // Asked while a launcher works in the store, an entry may go between listing and
  // looking: that shows as a rest of its own, so that a wait for none goes on.
  fs::recursive_directory_iterator eintrag(Ablage(), fehler);
  for (; !fehler && eintrag != fs::recursive_directory_iterator(); eintrag.increment(fehler)) {
    const std::string name = dateien::Utf8(eintrag->path().lexically_relative(Ablage()));
    // The name is the path below the store, so "laden-" and ".teil" also match through a parent
    // folder: "laden-1/a" is listed beside "laden-1". ".neu" must end the path: a folder "x.neu"
    // is listed, a file "x.neu/a" is not.
    if (name.find("laden-") != std::string::npos || name.ends_with(".neu") || name.find(".teil") != std::string::npos)
      reste.push_back(name);
  }
  if (fehler) reste.push_back("(" + fehler.message() + ")");
  std::sort(reste.begin(), reste.end());
  return reste;
}

}  // namespace velmar::test
