/*
 * Builds a changed large file from pieces that installed files already hold and byte ranges
 * fetched for the rest. Baue gets the chunk map, has Finde look the pieces up locally, lets Plane
 * turn the gaps into ranges, copies the local pieces and then has HoleBereiche fill the ranges.
 * The result counts only if its size and SHA-256 match the manifest; false means the file was not
 * obtained this way. Calls share one stock of local pieces, created on first need, and a mark that
 * the source has no ranges, which ends later calls at once.
 */
#include "Global.Aktualisierung/Ablage/Stueckbau.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Sha256.h"
#include "Plattform/Text.h"
#include "Plattform/Zieldatei.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

namespace {

// Subtracts the smaller from the larger, because an unsigned 3 - 5 would wrap to a huge distance.
std::uint64_t Abstand(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

Stueckvorrat::Stueckvorrat(fs::path ordner, std::vector<ManifestDatei> dateien) {
  for (const ManifestDatei& d : dateien) {
    if (d.Groesse <= 0) continue;
    auto eintrag = std::make_unique<Eintrag>();
    eintrag->datei = ordner / dateien::Pfad(d.Pfad);
    eintrag->groesse = static_cast<std::uint64_t>(d.Groesse);
    // A plain pointer into an entry owned by eintraege_. The entries live on the heap, so it stays
    // valid when the vector grows or the stock is moved.
    nachPfad_.emplace(d.Pfad, eintrag.get());
    eintraege_.push_back(std::move(eintrag));
  }
}

// Cuts the file on first use; threads asking for the same file meanwhile wait for that one cut. A
// file that was unreadable or of another size counts as done and is not tried again, whereas an
// exception leaving the lambda lets the next caller retry.
const Stueckvorrat::Eintrag& Stueckvorrat::Geschnitten(Eintrag& eintrag, std::stop_token abbruch) {
  std::call_once(eintrag.einmal, [&] {
    // A file that cannot be read, or changed its size, offers no pieces.
    try {
      const dateien::Deskriptor d = dateien::OeffneZumLesen(eintrag.datei);
      if (d.Groesse(eintrag.datei) != eintrag.groesse) return;
      // Content repeated within a file keeps its first position.
      for (Stueck& s : Stueckelung::VonDatei(d, eintrag.datei, false, abbruch).Stuecke)
        eintrag.stuecke.try_emplace(s.Sha256, std::move(s));
    } catch (const Fehler& f) {
      if (!f.IstEinAusgabeOderZugriff()) throw;
      eintrag.stuecke.clear();
    }
  });
  return eintrag;
}

// The result runs parallel to the map's pieces: entry i says where piece i lies, or is empty. The
// file of the same path is searched first and does not count against the budget, which limits only
// the other files.
std::vector<std::optional<Stueckvorrat::Fundstelle>> Stueckvorrat::Finde(const std::string& pfad,
                                                                        const Stueckkarte& karte,
                                                                        std::uint64_t budget,
                                                                        std::stop_token abbruch) {
  std::vector<std::optional<Fundstelle>> funde(karte.Stuecke.size());
  std::size_t offen = funde.size();
  const auto suche = [&](const Eintrag& e) {
    for (std::size_t i = 0; i < funde.size(); ++i) {
      if (funde[i]) continue;
      const auto treffer = e.stuecke.find(karte.Stuecke[i].Sha256);
      if (treffer == e.stuecke.end() || treffer->second.Laenge != karte.Stuecke[i].Laenge) continue;
      funde[i] = Fundstelle{e.datei, treffer->second.Anfang};
      --offen;
    }
  };

  const auto gleich = nachPfad_.find(pfad);
  if (gleich != nachPfad_.end()) suche(Geschnitten(*gleich->second, abbruch));
  // Other files only as far as they are large enough to have had a map themselves.
  std::vector<Eintrag*> andere;
  for (const auto& e : eintraege_) {
    if (e->groesse >= Stueckkarte::Schwelle && (gleich == nachPfad_.end() || e.get() != gleich->second))
      andere.push_back(e.get());
  }
  std::sort(andere.begin(), andere.end(), [&](const Eintrag* a, const Eintrag* b) {
    return Abstand(a->groesse, karte.Groesse) < Abstand(b->groesse, karte.Groesse);
  });
  std::uint64_t gelesen = 0;
  for (Eintrag* e : andere) {
    // The first file that would exceed the budget ends the search, even if a later one would fit:
    // with a budget of 100 and sizes 60, 50 and 10 in this order, only the 60 is searched. Files
    // cut by an earlier call count in full too.
    if (offen == 0 || gelesen + e->groesse > budget) break;
    gelesen += e->groesse;
    suche(Geschnitten(*e, abbruch));
  }
  return funde;
}

// Reads no file, so Baue can ask before it fetches a map; true means only that a search is
// worthwhile.
bool Stueckvorrat::KannHelfen(const std::string& pfad) const {
  return nachPfad_.contains(pfad) || std::any_of(eintraege_.begin(), eintraege_.end(), [](const auto& e) {
           return e->groesse >= Stueckkarte::Schwelle;
         });
}

Stueckbau::Stueckbau(IQuelle& quelle, std::function<Stueckvorrat()> vorrat, fs::path arbeit, Vorgaben v)
    : quelle_(quelle), machVorrat_(std::move(vorrat)), arbeit_(std::move(arbeit)), vorgaben_(v) {}

std::optional<Stueckkarte> Stueckbau::HoleKarte(const ManifestDatei& datei, std::stop_token abbruch) {
  const auto groesse = static_cast<std::uint64_t>(datei.Groesse);
  dateien::ErstelleOrdner(arbeit_);
  // Two files of one version may have the same content: each call its own name.
  const fs::path karte = arbeit_ / dateien::Pfad(datei.Sha256 + "." + std::to_string(karten_.fetch_add(1)) +
                                                  std::string(Stueckkarte::Endung));
  // Bounded before a byte is read: a larger map is no map of this file.
  const std::uint64_t hoechstens = Stueckkarte::Hoechstens(groesse);
  std::optional<std::string> text;
  if (quelle_.HolenAsync(Stueckkarte::Adresse(datei.Sha256), karte, hoechstens, abbruch))
    text = dateien::LiesTextBegrenzt(karte, hoechstens);
  dateien::TryEntferneBaum(karte);
  if (!text) return std::nullopt;
  return Stueckkarte::Lies(*text, groesse, datei.Sha256);
}

// Joins neighbouring missing pieces into half-open ranges. With five pieces of 100 bytes and only
// the one at 200 found, the ranges are 0 to 200 and 300 to 500.
std::vector<Stueckbau::Bereich> Stueckbau::Plane(const Stueckkarte& karte,
                                                 const std::vector<std::optional<Stueckvorrat::Fundstelle>>& funde,
                                                 std::size_t hoechstens) {
  std::vector<Bereich> bereiche;
  for (std::size_t i = 0; i < funde.size(); ++i) {
    if (funde[i]) continue;
    const Stueck& s = karte.Stuecke[i];
    if (!bereiche.empty() && bereiche.back().ende == s.Anfang)
      bereiche.back().ende = s.Anfang + s.Laenge;
    else
      bereiche.push_back({s.Anfang, s.Anfang + s.Laenge});
  }
  // Too many ranges: the two with the smallest gap between them become one.
  while (bereiche.size() > std::max<std::size_t>(hoechstens, 1)) {
    std::size_t naechste = 0;
    for (std::size_t i = 1; i + 1 < bereiche.size(); ++i) {
      if (bereiche[i + 1].anfang - bereiche[i].ende < bereiche[naechste + 1].anfang - bereiche[naechste].ende)
        naechste = i;
    }
    // The gap is now fetched as well, although its pieces were found locally; Baue therefore skips
    // copying them.
    bereiche[naechste].ende = bereiche[naechste + 1].ende;
    bereiche.erase(bereiche.begin() + static_cast<std::ptrdiff_t>(naechste) + 1);
  }
  return bereiche;
}

bool Stueckbau::HoleBereiche(const ManifestDatei& datei, const std::vector<Bereich>& bereiche,
                             const dateien::Deskriptor& ziel, const fs::path& name, std::stop_token abbruch) {
  std::vector<Dateibereich> stuecke;
  for (const Bereich& b : bereiche) stuecke.push_back({b.anfang, b.ende - b.anfang});
  const std::string anzeige = text::Zitat(dateien::Utf8(name));
  // Only the bytes asked for, each once and in order, reach the file, whatever the
  // source hands on.
  std::vector<std::uint64_t> naechste;
  for (const Dateibereich& b : stuecke) naechste.push_back(b.Anfang);
  const Bereichsempfang empfang = [&](std::size_t i, std::uint64_t stelle, std::string_view bytes) {
    // The index is tested first because it guards the vector accesses. The subtraction cannot
    // wrap, as naechste[i] never passes the end of its range: for 200 bytes from 300, after 150
    // received it stands at 450, and a block of 60 is refused because 50 remain.
    if (i >= stuecke.size() || stelle != naechste[i] ||
        bytes.size() > stuecke[i].Anfang + stuecke[i].Laenge - naechste[i])
      return false;
    ziel.SchreibeAn(bytes.data(), bytes.size(), stelle, anzeige);
    naechste[i] += bytes.size();
    return true;
  };
  const Bereichsausgang ausgang = quelle_.HoleBereicheAsync("dateien/" + datei.Sha256, stuecke, empfang, abbruch);
  if (ausgang == Bereichsausgang::NichtUnterstuetzt) ohneBereiche_ = true;
  if (ausgang != Bereichsausgang::Geliefert) return false;
  for (std::size_t i = 0; i < stuecke.size(); ++i) {
    // A range that stopped short would leave a hole in the target, so a reported delivery alone is
    // not enough.
    if (naechste[i] != stuecke[i].Anfang + stuecke[i].Laenge) return false;
  }
  return true;
}

bool Stueckbau::Baue(const ManifestDatei& datei, const fs::path& ziel, std::stop_token abbruch) {
  const auto groesse = static_cast<std::uint64_t>(datei.Groesse);
  if (groesse < Stueckkarte::Schwelle || ohneBereiche_) return false;
  try {
    // Runs once for all calls of Baue; should creating the stock throw, the next call tries again.
    std::call_once(vorratEinmal_, [this] { vorrat_ = machVorrat_ ? machVorrat_() : Stueckvorrat(); });
    if (!vorrat_.KannHelfen(datei.Pfad)) return false;
    const std::optional<Stueckkarte> karte = HoleKarte(datei, abbruch);
    if (!karte) return false;
    // Scales with the file: a Budget of 1.5 lets a file of 40 MB search up to 60 MB of other local
    // files.
    const auto budget = static_cast<std::uint64_t>(vorgaben_.Budget * static_cast<double>(groesse));
    const std::vector<std::optional<Stueckvorrat::Fundstelle>> funde =
        vorrat_.Finde(datei.Pfad, *karte, budget, abbruch);
    // Without a local piece the ranges would cover the whole file, and nothing would be saved.
    if (std::none_of(funde.begin(), funde.end(), [](const auto& f) { return f.has_value(); })) return false;
    const std::vector<Bereich> bereiche = Plane(*karte, funde, vorgaben_.Bereiche);

    {
      dateien::Zieldatei datei_(ziel);
      // The pieces outside every range, from the local files, each opened once.
      std::unordered_map<std::string, dateien::Deskriptor> offen;
      std::size_t b = 0;
      for (std::size_t i = 0; i < funde.size(); ++i) {
        const Stueck& s = karte->Stuecke[i];
        while (b < bereiche.size() && bereiche[b].ende <= s.Anfang) ++b;
        // Ranges begin and end at piece borders, so a piece lies wholly inside one or outside all.
        // For ranges 0 to 200 and 300 to 500, the piece at 200 moves b to the second range and is
        // copied, while the one at 300 is skipped.
        if (b < bereiche.size() && bereiche[b].anfang <= s.Anfang) continue;
        // Dereferencing is valid here: Plane puts each piece that was not found into a range, and
        // those were skipped above.
        const fs::path& von = funde[i]->Datei;
        auto quelle = offen.find(dateien::Utf8(von));
        if (quelle == offen.end()) quelle = offen.emplace(dateien::Utf8(von), dateien::OeffneZumLesen(von)).first;
        const std::uint64_t kopiert = dateien::KopiereBereich(quelle->second, funde[i]->Anfang, datei_.Datei(),
                                                              s.Anfang, s.Laenge, von,
                                                              text::Zitat(dateien::Utf8(ziel)), abbruch);
        if (kopiert != s.Laenge) return false;
      }
      if (!bereiche.empty() && !HoleBereiche(datei, bereiche, datei_.Datei(), ziel, abbruch)) return false;
      datei_.Schliesse();
    }
    // What counts is what lies in the file now.
    if (dateien::Dateigroesse(ziel) != groesse) return false;
    // Hashing the finished file covers copied and fetched bytes alike, including a local file that
    // changed after it was cut.
    return Sha256::VonDatei(ziel, abbruch) == datei.Sha256;
  } catch (const Fehler& f) {
    // Input, output and access errors only mean that this way failed; others go on to the caller.
    if (!f.IstEinAusgabeOderZugriff()) throw;
    return false;
  }
}

}  // namespace velmar::aktualisierung
