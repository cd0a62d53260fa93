#include "Plattform/Dateien.h"
#include "Plattform/DateienIntern.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Naht.h"

#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Reihenarbeit.h"
#include "Plattform/System.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

namespace velmar::dateien {

// Returns a view into the same text, so that text must outlive the result.
std::string_view OhneBom(std::string_view text) noexcept {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  if (text.starts_with(bom)) text.remove_prefix(bom.size());
  return text;
}

void HaengeAnRotierend(const fs::path& datei, std::string_view inhalt, std::string_view beiNeuerDatei,
                       std::uintmax_t grenze) {
  if (const std::optional<std::uint64_t> groesse = Dateigroesse(datei); groesse && *groesse > grenze) {
    fs::path alt = datei;
    alt += ".1";
    // Another writer may have moved it a moment ago: the entry then goes to its new file.
    try {
      Verschiebe(datei, alt);
    } catch (const Fehler& f) {
      if (!f.IstEinAusgabeOderZugriff()) throw;
    }
  }
  HaengeAn(datei, inhalt, beiNeuerDatei);
}

namespace {

Dateiart ArtOderKeine(const fs::path& pfad, Verweise verweise) noexcept {
  try {
    return Art(pfad, verweise);
  } catch (...) {
    return Dateiart::Keine;
  }
}

}  // namespace

bool Vorhanden(const fs::path& pfad, Verweise verweise) noexcept {
  return ArtOderKeine(pfad, verweise) != Dateiart::Keine;
}

bool IstDatei(const fs::path& pfad) noexcept { return ArtOderKeine(pfad, Verweise::Folgen) == Dateiart::Datei; }

bool IstOrdner(const fs::path& pfad) noexcept { return ArtOderKeine(pfad, Verweise::Folgen) == Dateiart::Ordner; }

// Compares whole path components, not characters: "/a/bc" does not lie in "/a/b", as "bc" differs
// from "b".
bool intern::LiegtIn(const fs::path& innen, const fs::path& ordner) {
  const fs::path a = innen.lexically_normal();
  const fs::path o = ordner.lexically_normal();
  auto i = a.begin();
  for (auto j = o.begin(); j != o.end(); ++j, ++i) {
    if (j->empty() && std::next(j) == o.end()) return true;  // the trailing "/" of "a/b/"
    if (i == a.end() || *i != *j) return false;
  }
  return true;
}

fs::path intern::Schreibziel(const fs::path& ziel) {
  fs::path pfad = ziel;
  for (int glied = 0; glied <= 40; ++glied) {
    if (ArtOderKeine(pfad, Verweise::Selbst) != Dateiart::Link) return pfad;
    // Read by the standard library: links stand where a user set one up by hand
    // (a state file, a desktop list), never in the deep folders of a version.
    std::error_code fehler;
    const fs::path weiter = fs::read_symlink(pfad, fehler);
    if (fehler) WirfSystemfehler(fehler, Bei("Lesen", pfad));
    pfad = weiter.is_absolute() ? weiter : (pfad.parent_path() / weiter).lexically_normal();
  }
  WirfSystemfehler(std::make_error_code(std::errc::too_many_symbolic_link_levels), Bei("Öffnen", ziel));
}

void intern::FestschreibenJedeDatei(const fs::path& ordner, std::stop_token abbruch) {
  // The whole tree listed first, breadth first.
  std::vector<fs::path> ordnerliste{ordner};
  std::vector<fs::path> dateiliste;
  for (std::size_t i = 0; i < ordnerliste.size(); ++i) {
    if (abbruch.stop_requested()) WirfAbbruch();
    for (Ordnereintrag& eintrag : ListeOrdner(ordnerliste[i])) {
      if (eintrag.ordner)
        ordnerliste.push_back(std::move(eintrag.pfad));
      else if (ArtOderKeine(eintrag.pfad, Verweise::Selbst) == Dateiart::Datei)
        dateiliste.push_back(std::move(eintrag.pfad));
    }
  }
  // Each flush waits for its own file's blocks and a commit of the file system's
  // journal; those of files flushed at the same time share one.
  const auto alle = [&abbruch](const std::vector<fs::path>& liste, void (*festschreiben)(const fs::path&)) {
    const Reihenschritt schritt = [&liste, festschreiben](std::size_t stelle, std::stop_token) {
      festschreiben(liste[stelle]);
      return Fehlermeldung();
    };
    // The steps raise what fails; none answers with a message.
    static_cast<void>(ErledigeInReihe(liste.size(), system::Kerne(), schritt, abbruch));
  };
  alle(dateiliste, &Festschreiben);
  alle(ordnerliste, &OrdnerFestschreiben);
}

bool TryEntferneBaum(const fs::path& pfad) noexcept {
  try {
    EntferneBaum(pfad);
    return true;
  } catch (...) {
    return false;
  }
}

bool TryKopiereUeber(const fs::path& von, const fs::path& nach, std::stop_token abbruch) {
  try {
    KopiereUeber(von, nach, std::move(abbruch));
    return true;
  } catch (const Fehler& f) {
    // Only input/output and access errors become false; others reach the caller.
    if (f.IstEinAusgabeOderZugriff()) return false;
    throw;
  }
}

namespace {

// Reads until the end; nothing as soon as more than `hoechstens` bytes arrived.
std::optional<std::string> LiesBis(const fs::path& datei, std::optional<std::uint64_t> hoechstens) {
  const Deskriptor d = OeffneZumLesen(datei);
  const std::uint64_t angegeben = d.Groesse(datei);
  if (hoechstens && angegeben > *hoechstens) return std::nullopt;

  std::string inhalt;
  // The stated size is only a hint: at most 1 MiB is reserved ahead, and a larger file lets the
  // string grow as it is read.
  inhalt.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(angegeben, 1 << 20)));
  char puffer[65536];
  while (const std::size_t gelesen = d.Lies(puffer, sizeof puffer, datei)) {
    // Checked before appending, so the text never exceeds the limit: with a limit of 10, a first
    // read of 12 bytes gives nothing.
    if (hoechstens && inhalt.size() + gelesen > *hoechstens) return std::nullopt;
    inhalt.append(puffer, gelesen);
  }
  // The difference is 3 with a mark and 0 without. It is removed only now, so the mark counts
  // towards the limit.
  inhalt.erase(0, inhalt.size() - OhneBom(inhalt).size());
  return inhalt;
}

}  // namespace

namespace intern {
std::string Anhang(bool dateiLeer, std::string_view inhalt, std::string_view beiNeuerDatei) {
  std::string ganz;
  if (dateiLeer) {
    ganz.reserve(beiNeuerDatei.size() + inhalt.size());
    ganz.append(beiNeuerDatei);
  }
  return ganz.append(inhalt);
}
}  // namespace intern

// Without a limit `LiesBis` returns a text or raises, so there is a value to take.
std::string LiesText(const fs::path& datei) { return *LiesBis(datei, std::nullopt); }

std::optional<std::string> LiesTextBegrenzt(const fs::path& datei, std::uint64_t hoechstens) {
  return LiesBis(datei, hoechstens);
}

}  // namespace velmar::dateien
