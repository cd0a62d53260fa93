/*
 * Turns folders and registry keys into a map from name to text, and compares such maps, giving
 * each deviation as a German sentence; an empty list means none was found. Nimm fills the map
 * through Inhalt and OhneZeiten, which leave out what differs between equal runs.
 * PruefeZwischenstand compares entry by entry with the old and new pictures, then hands each store
 * to PruefeAblage. PruefeEndstand and PruefeFolgestand share Ueberzaehlig. Names are full paths,
 * so pictures to be compared must be taken of the same places. Digest keeps a cache for the whole
 * process, guarded by a mutex.
 */
#include "Testhilfe/Zustandsbild.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <tuple>

#include "Plattform/Dateien.h"
#include "Plattform/Json.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Sha256.h"
#include "Testhilfe/Dateisystem.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {

namespace fs = std::filesystem;

namespace {

// A file of exactly 16384 bytes is still kept whole; one byte more and its digest stands in for
// it.
constexpr std::size_t Kleindatei = 16 * 1024;
// Cannot be mistaken for a file's text, since Inhalt starts that with "modus ".
constexpr std::string_view Ordnerzeichen = "<ordner>";

// Launchers and packages are big and read again and again: their digest by name,
// size and time of change.
std::string Digest(const fs::path& datei, std::uintmax_t groesse) {
  static std::mutex sperre;
  static std::map<std::tuple<std::string, std::uintmax_t, fs::file_time_type>, std::string> bekannt;
  std::error_code egal;
  // If the time cannot be read, last_write_time gives a fixed minimum value, and name and size
  // alone tell files apart.
  const auto schluessel = std::make_tuple(dateien::Utf8(datei), groesse, fs::last_write_time(datei, egal));
  {
    std::lock_guard halten(sperre);
    if (auto it = bekannt.find(schluessel); it != bekannt.end()) return it->second;
  }
  // Hashed without the lock, so that big files do not hold up other threads; two threads may then
  // both compute the same digest, which does no harm.
  std::string wert = "sha256 " + Sha256::VonDatei(datei) + " " + std::to_string(groesse);
  std::lock_guard halten(sperre);
  return bekannt[schluessel] = wert;
}

std::string Inhalt(const fs::path& pfad, const fs::directory_entry& eintrag) {
  std::error_code fehler;
  // Must come before the folder test: is_directory follows links, and a link to a folder would
  // pass for a folder.
  if (eintrag.is_symlink(fehler)) return "<link> " + dateien::Utf8(fs::read_symlink(pfad, fehler));
  if (eintrag.is_directory(fehler)) return std::string(Ordnerzeichen);
  const auto angaben = Angaben(pfad);
  // Written in decimal: 0755 becomes "modus 493 ". PruefeAblage cuts this prefix off again, so the
  // two must change together.
  const std::string modus = "modus " + std::to_string(angaben ? (angaben->modus & 0777) : 0) + " ";
  const std::uintmax_t groesse = eintrag.file_size(fehler);
  if (fehler) return modus + "(unlesbar)";
  if (groesse > Kleindatei) return modus + Digest(pfad, groesse);
  try {
    // Whatever goes wrong while reading becomes part of the entry, so that one unreadable file
    // does not end the whole picture.
    return modus + Lies(pfad);
  } catch (...) {
    return modus + "(unlesbar)";
  }
}

// A state file stamps its probation with the time of the switch: that time is no
// part of what a repeated run must repeat.
std::string OhneZeiten(std::string_view name, std::string inhalt) {
  if (!name.ends_with("stand.json")) return inhalt;
  for (std::size_t stelle = inhalt.find("\"seit\""); stelle != std::string::npos;
       stelle = inhalt.find("\"seit\"", stelle + 1)) {
    // From the colon on, the quotes around the value: "seit": "12:30" becomes "seit": "…", quotes
    // replaced along with the text.
    const auto anfang = inhalt.find('"', inhalt.find(':', stelle));
    const auto ende = anfang == std::string::npos ? anfang : inhalt.find('"', anfang + 1);
    // A value cut off in the middle stays as it is, and so still shows as a difference.
    if (ende == std::string::npos) break;
    inhalt.replace(anfang, ende - anfang + 1, "\"…\"");
  }
  return inhalt;
}

bool Ausgelassen(const fs::path& pfad, const Bildregeln& regeln) {
  return std::any_of(regeln.auslassen.begin(), regeln.auslassen.end(), [&](const fs::path& weg) {
    const std::string p = dateien::Utf8(pfad), w = dateien::Utf8(weg);
    // The separator must follow: "/a/log" leaves out "/a/log/x" but not "/a/logbuch".
    return p == w || (p.starts_with(w) && (p[w.size()] == '/' || p[w.size()] == '\\'));
  });
}

// "{name}.alt-1a2b3c4d" and "{name}.neu-{pid}-{random}" as their kind: the random
// part is no part of what a repeated run must repeat.
std::string Restart(std::string_view pfad) {
  std::string name(pfad);
  // Everything after the mark is cut, deeper folders too: "/a/x.neu-12-ab/bin/f" becomes
  // "/a/x.neu-", the same as for the folder itself.
  for (std::string_view marke : {".alt-", ".neu-"})
    if (const auto stelle = name.rfind(marke); stelle != std::string::npos) name.resize(stelle + marke.size());
  return name;
}

// An empty optional stands for a missing entry, so that "missing in both" compares as equal.
std::optional<std::string> Wert(const std::map<std::string, std::string>& eintraege, const std::string& name) {
  const auto it = eintraege.find(name);
  if (it == eintraege.end()) return std::nullopt;
  return it->second;
}

std::string Zeige(const std::optional<std::string>& wert) {
  if (!wert) return "fehlt";
  if (wert->size() <= 60) return "„" + *wert + "“";
  return "„" + wert->substr(0, 60) + "…“ (" + std::to_string(wert->size()) + " Zeichen)";
}

// The entries below `ordner` (the folder itself excluded), by their names relative to it.
std::map<std::string, std::string> Unter(const std::map<std::string, std::string>& eintraege, const std::string& ordner) {
  std::map<std::string, std::string> unter;
  for (auto it = eintraege.upper_bound(ordner); it != eintraege.end(); ++it) {
    if (!it->first.starts_with(ordner) || (it->first[ordner.size()] != '/' && it->first[ordner.size()] != '\\')) break;
    unter.emplace(it->first.substr(ordner.size()), it->second);
  }
  return unter;
}

bool IstFassungsname(std::string_view name) {
  int punkte = 0;
  for (char c : name) {
    if (c == '.') ++punkte;
    else if (c < '0' || c > '9') return false;
  }
  return punkte == 3 && !name.empty();
}

// The complete versions of a store in the picture: folder name → content.
void PruefeAblage(const fs::path& ort, const std::string& hauptprogramm, const Zustandsbild& alt,
                  const Zustandsbild& neu, const Zustandsbild& jetzt, std::vector<std::string>& befunde) {
  const std::string fassungen = dateien::Utf8(ort / "fassungen");
  std::set<std::string> vollstaendig;
  for (const auto& [name, inhalt] : Unter(jetzt.eintraege, fassungen)) {
    if (inhalt != Ordnerzeichen) continue;
    // Unter leaves the separator in front of the name; a further one means an entry deeper inside
    // a version folder.
    const std::string fassung = name.substr(1);
    if (fassung.find_first_of("/\\") != std::string::npos || !IstFassungsname(fassung)) continue;
    const std::string ordner = fassungen + name;
    // Without its main program a folder is no finding by itself, but it is not put among the
    // complete ones, so a "stand.json" naming it is reported below.
    if (!jetzt.eintraege.contains(dateien::Utf8(dateien::Pfad(ordner) / hauptprogramm))) continue;
    const auto da = Unter(jetzt.eintraege, ordner);
    // Compared as a whole: a mix of old and new files passes the check entry by entry in
    // PruefeZwischenstand, but not this one.
    if (da == Unter(alt.eintraege, ordner) || da == Unter(neu.eintraege, ordner)) {
      vollstaendig.insert(fassung);
    } else {
      // The first entry that differs from the new folder names the trouble.
      const auto soll = Unter(neu.eintraege, ordner);
      // Stays empty when entries are merely lacking; then the two counts tell the difference.
      std::string erster;
      for (const auto& [n, i] : da)
        if (Wert(soll, n) != i) {
          erster = ", etwa „" + n + "“";
          break;
        }
      befunde.push_back("Fassung " + fassung + " steht halb gefüllt unter ihrem Namen (" + std::to_string(da.size()) +
                        " von " + std::to_string(soll.size()) + " Einträgen" + erster + ")");
    }
  }
  const std::string stand = dateien::Utf8(ort / "stand.json");
  const auto text = Wert(jetzt.eintraege, stand);
  // A missing "stand.json" is judged by PruefeZwischenstand, which knows whether it was there
  // before.
  if (!text) return;
  // Skips "modus 420 " and the like: the search starts behind the first space, and the text begins
  // after the next one.
  const std::string roh = text->substr(text->find(' ', std::string_view("modus ").size()) + 1);
  const std::string json(dateien::OhneBom(roh));
  const json::Dokument dokument = json::LiesStreng(json);
  if (!dokument.wert || !dokument.wert->is_object()) {
    befunde.push_back("stand.json liest sich nicht: " + Zeige(json));
    return;
  }
  json::Satzleser leser(*dokument.wert);
  // Fields that give no text stay empty and are passed over below.
  std::vector<std::optional<std::string>> genannt = {leser.Text("aktiv"), leser.Text("vorher")};
  if (const auto* probe = leser.Wert("probe"); probe != nullptr && probe->is_object())
    genannt.push_back(json::Satzleser(*probe).Text("fassung"));
  for (const auto& fassung : genannt)
    if (fassung && !vollstaendig.contains(*fassung))
      befunde.push_back("stand.json nennt " + *fassung + ", das nicht vollständig da ist");
}

}  // namespace

bool IstRest(std::string_view pfad) {
  std::string_view rest = pfad;
  while (!rest.empty()) {
    // Each part of the path is tried, with either separator, so "/a/1.2.3.4.neu/bin/studio" counts
    // as a leftover because of its folder.
    const auto ende = rest.find_first_of("/\\");
    const std::string_view teil = rest.substr(0, ende);
    rest.remove_prefix(ende == std::string_view::npos ? rest.size() : ende + 1);
    if (teil.ends_with(".neu") || teil.find(".neu-") != std::string_view::npos || teil.ends_with(".teil") ||
        teil.find(".alt-") != std::string_view::npos || (teil.starts_with("laden-") && teil.find(".paket") != std::string_view::npos))
      return true;
  }
  return false;
}

Zustandsbild Zustandsbild::Nimm(const Bildregeln& regeln) {
  Zustandsbild bild;
  for (const fs::path& ordner : regeln.ordner) {
    std::error_code fehler;
    const fs::directory_entry wurzel(ordner, fehler);
    // A place that does not exist yet is no error; its entries are simply missing from the
    // picture.
    if (fehler || !wurzel.exists()) continue;
    bild.eintraege[dateien::Utf8(ordner)] = Inhalt(ordner, wurzel);
    if (!wurzel.is_directory()) continue;
    for (auto it = fs::recursive_directory_iterator(ordner, fehler); !fehler && it != fs::recursive_directory_iterator();
         it.increment(fehler)) {
      if (Ausgelassen(it->path(), regeln)) {
        // Otherwise the iterator would still go down into the omitted folder and visit everything
        // in it.
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      const std::string name = dateien::Utf8(it->path());
      bild.eintraege[name] = OhneZeiten(name, Inhalt(it->path(), *it));
    }
  }
  for (const std::string& schluessel : regeln.registrierung) intern::NimmRegistrierung(schluessel, bild.eintraege);
  return bild;
}

std::vector<std::string> PruefeZwischenstand(const Bildregeln& regeln, const Zustandsbild& alt,
                                             const Zustandsbild& neu, const Zustandsbild& jetzt) {
  std::vector<std::string> befunde;
  std::set<std::string> namen;
  // Names from all three pictures, so that entries that vanished and entries that nobody expects
  // are both looked at.
  for (const auto* bild : {&alt, &neu, &jetzt})
    for (const auto& [name, inhalt] : bild->eintraege)
      if (!IstRest(name)) namen.insert(name);
  for (const std::string& name : namen) {
    const auto a = Wert(alt.eintraege, name), n = Wert(neu.eintraege, name), j = Wert(jetzt.eintraege, name);
    // Missing counts as a state too: a file that only the new picture has may still be absent.
    // Past this line, an absent entry was in both the old and the new picture.
    if (j == a || j == n) continue;
    if (!j)
      befunde.push_back("„" + name + "“ fehlt, war " + Zeige(a) + ", wäre " + Zeige(n));
    else if (!a && !n)
      befunde.push_back("„" + name + "“ ist da (" + Zeige(j) + "), weder vorher noch nachher");
    else
      befunde.push_back("„" + name + "“ hält " + Zeige(j) + ", weder das alte " + Zeige(a) + " noch das neue " + Zeige(n));
  }
  for (const auto& [ort, hauptprogramm] : regeln.ablagen) PruefeAblage(ort, hauptprogramm, alt, neu, jetzt, befunde);
  return befunde;
}

namespace {

// What is there now that `soll` does not hold as it is: entries it lacks or holds
// otherwise, and leftovers beyond its own (unless allowed).
std::vector<std::string> Ueberzaehlig(const Zustandsbild& soll, const Zustandsbild& jetzt, bool resteErlaubt,
                                      const std::function<bool(std::string_view)>& frei, const std::string& zeit) {
  std::vector<std::string> befunde;
  // A multiset, since several leftovers may shorten to the same name, and each one in `soll`
  // excuses a single one now.
  std::multiset<std::string> resteNeu;
  for (const auto& [name, inhalt] : soll.eintraege)
    if (IstRest(name)) resteNeu.insert(Restart(name));
  for (const auto& [name, inhalt] : jetzt.eintraege) {
    // An empty function may be passed, and calling that would throw.
    if (frei && frei(name)) continue;
    if (IstRest(name)) {
      // With one "x.alt-1a" in `soll`, the first of "x.alt-2b" and "x.alt-3c" uses it up and the
      // second is a finding. Their contents are not compared.
      if (const auto it = resteNeu.find(Restart(name)); it != resteNeu.end())
        resteNeu.erase(it);
      else if (!resteErlaubt)
        befunde.push_back("Rest „" + name + "“ auch " + zeit);
      continue;
    }
    const auto n = Wert(soll.eintraege, name);
    if (!n)
      befunde.push_back("„" + name + "“ ist " + zeit + " da, ein ungestörter Lauf legt es nicht an");
    else if (*n != inhalt)
      befunde.push_back("„" + name + "“ hält " + zeit + " " + Zeige(inhalt) + " statt " + Zeige(n));
  }
  return befunde;
}

}  // namespace

std::vector<std::string> PruefeEndstand(const Zustandsbild& neu, const Zustandsbild& jetzt, bool resteErlaubt,
                                        std::string_view wann) {
  const std::string zeit(wann);
  std::vector<std::string> befunde = Ueberzaehlig(neu, jetzt, resteErlaubt, {}, zeit);
  // Ueberzaehlig walks through what is there now, so missing entries need this second pass; a
  // leftover of the undisturbed run need not appear again.
  for (const auto& [name, inhalt] : neu.eintraege)
    if (!IstRest(name) && !jetzt.eintraege.contains(name))
      befunde.push_back("„" + name + "“ fehlt auch " + zeit);
  return befunde;
}

std::vector<std::string> PruefeFolgestand(const Zustandsbild& soll, const Zustandsbild& jetzt,
                                          const std::function<bool(std::string_view)>& frei, std::string_view wann) {
  return Ueberzaehlig(soll, jetzt, false, frei, std::string(wann));
}

}  // namespace velmar::test
