#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"

#include <boost/json.hpp>

#include <algorithm>
#include <array>

#include "Global.Paketvertrag/Fassungsnummer.h"
#include "Global.Aktualisierung/Ablage/Manifestleser.h"
#include "Global.Paketvertrag/Namen.h"
#include "Plattform/Json.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace bj = boost::json;

namespace {

constexpr std::string_view Leer = "Manifest ist leer.";
constexpr std::string_view KeinJson = "Manifest ist kein gültiges JSON: ";

using Eintraege = std::vector<std::optional<ManifestDatei>>;

Manifestergebnis Fehlschlag(std::string text) { return {std::nullopt, std::move(text)}; }

using text::Zitat;

// The bytes of a path that need a closer look: "/", those of forbidden ASCII
// characters (control characters, backslash, colon) and those outside ASCII.
constexpr std::array<bool, 256> Besonders = [] {
  std::array<bool, 256> besonders{};
  for (int b = 0; b < 0x20; ++b) besonders[b] = true;
  for (char b : {'\x7f', '\\', ':', '/'}) besonders[static_cast<unsigned char>(b)] = true;
  for (int b = 0x80; b < 0x100; ++b) besonders[b] = true;
  return besonders;
}();

// A path's hash ignoring case in the high bits and its position in the list in
// the low ones: sorting these plain numbers groups equal hashes, positions
// ascending within each group.
constexpr unsigned Stellenbits = 15;
constexpr std::uint64_t Stellenmaske = (std::uint64_t{1} << Stellenbits) - 1;
static_assert(Fassungsmanifest::HoechstDateien <= Stellenmaske);

std::uint64_t Schluessel(std::string_view pfad, std::size_t stelle) {
  return (text::HashOhneFall(pfad) << Stellenbits) | stelle;
}

// The first position whose path an earlier one already has, ignoring case
// (ordinal); the size of the list when there is none. One sort of numbers costs
// far less than a set node per path in a list of 20000. Paths that share a hash
// are sorted once more by their text, so that a list crafted to collide costs
// n log n comparisons, never n squared.
std::size_t ErsterDoppelter(const Eintraege& dateien, std::vector<std::uint64_t>& schluessel) {
  std::sort(schluessel.begin(), schluessel.end());
  const auto stelle = [](std::uint64_t s) { return static_cast<std::size_t>(s & Stellenmaske); };
  const auto pfad = [&](std::uint64_t s) -> const std::string& { return dateien[stelle(s)]->Pfad; };
  std::size_t erster = dateien.size();
  for (std::size_t lauf = 0; lauf < schluessel.size();) {
    std::size_t ende = lauf + 1;
    while (ende < schluessel.size() && (schluessel[ende] >> Stellenbits) == (schluessel[lauf] >> Stellenbits)) ++ende;
    if (ende - lauf > 1) {
      // Equal paths side by side, each run in list order: every member of a run
      // but its first is a duplicate, the run's second the earliest of them.
      std::sort(schluessel.begin() + static_cast<std::ptrdiff_t>(lauf),
                schluessel.begin() + static_cast<std::ptrdiff_t>(ende), [&](std::uint64_t a, std::uint64_t b) {
                  const int vergleich = text::VergleicheOhneFall(pfad(a), pfad(b));
                  return vergleich != 0 ? vergleich < 0 : stelle(a) < stelle(b);
                });
      for (std::size_t k = lauf + 1; k < ende; ++k)
        if (text::GleichOhneFall(pfad(schluessel[k - 1]), pfad(schluessel[k])))
          erster = std::min(erster, stelle(schluessel[k]));
    }
    lauf = ende;
  }
  return erster;
}

// The checks of one identifier's list, fed its entries in list order. The first
// entry that fails ends the checks.
class Ridpruefung {
 public:
  Ridpruefung(const std::string& rid, std::size_t anzahl) : rid_(rid) {
    if (!Rid::Bekannt(rid))
      fehler_ = "Unbekannte RID " + Zitat(rid) + ".";
    else if (anzahl == 0)
      fehler_ = rid + ": keine Dateien.";
    else if (anzahl > Fassungsmanifest::HoechstDateien)
      fehler_ = rid + ": mehr als " + std::to_string(Fassungsmanifest::HoechstDateien) + " Dateien.";
    else
      schluessel_.reserve(anzahl);
  }

  void Eintrag(const std::optional<ManifestDatei>& eintrag, std::size_t stelle) {
    if (fehler_) return;
    if (!eintrag) {
      fehler_ = rid_ + ": leerer Eintrag.";
      return;
    }
    const std::string& pfad = eintrag->Pfad;
    if (!Fassungsmanifest::PfadSicher(pfad)) {
      fehler_ = rid_ + ": unsicherer Pfad " + Zitat(pfad) + ".";
      return;
    }
    // The package check's rule for names, so that both modes refuse the same files everywhere.
    if (Fehlermeldung windows = WindowsNamensfehler(pfad)) {
      fehler_ = rid_ + ": " + Zitat(pfad) + ": " + windows.Text();
      return;
    }
    schluessel_.push_back(Schluessel(pfad, stelle));
    if (!IstSha256(eintrag->Sha256))
      fehler_ = rid_ + ": " + Zitat(pfad) + " hat keine gültige SHA-256.";
    else if (eintrag->Groesse < 0)
      fehler_ = rid_ + ": " + Zitat(pfad) + " hat eine negative Grösse.";
  }

  // Paths that differ only in case name the same file on Windows and macOS. The
  // repeat is looked for once at the end: every entry before the first repeat
  // passed all checks, so it is reported just where a walk with a set of the
  // paths seen so far would report it, ahead of any later entry's fault.
  Fehlermeldung Ergebnis(const Eintraege& dateien) {
    const std::size_t doppelt = ErsterDoppelter(dateien, schluessel_);
    if (doppelt < dateien.size()) return rid_ + ": Pfad " + Zitat(dateien[doppelt]->Pfad) + " doppelt.";
    return std::move(fehler_);
  }

 private:
  const std::string& rid_;
  Fehlermeldung fehler_;
  std::vector<std::uint64_t> schluessel_;
};

Fehlermeldung PruefeRid(const std::string& rid, const Eintraege& dateien) {
  Ridpruefung pruefung(rid, dateien.size());
  for (std::size_t i = 0; i < dateien.size(); ++i) pruefung.Eintrag(dateien[i], i);
  return pruefung.Ergebnis(dateien);
}

// The checks before the identifiers.
Fehlermeldung PruefeKopf(const Fassungsmanifest& m) {
  if (!IstProduktname(m.Produkt)) return "Ungültiger Produktname " + Zitat(m.Produkt) + ".";
  if (!Fassungsnummer::Gueltig(std::string_view(m.Fassung))) return "Ungültige Fassung " + Zitat(m.Fassung) + ".";
  if (m.MindestStarter && !Fassungsnummer::Gueltig(std::string_view(*m.MindestStarter)))
    return "Ungültige Starter-Fassung " + Zitat(*m.MindestStarter) + ".";
  if (m.Rids.empty()) return "Manifest nennt keine RID.";
  return {};
}

bool OrdinalVor(std::string_view a, std::string_view b) { return text::VergleicheOrdinal(a, b) < 0; }

bj::value DateienAlsJson(const RidInhalt& inhalt) {
  std::vector<const std::optional<ManifestDatei>*> reihe;
  reihe.reserve(inhalt.Dateien.size());
  for (const auto& eintrag : inhalt.Dateien) reihe.push_back(&eintrag);
  // An empty element (only in a manifest that failed the checks) sorts like an empty path.
  const auto pfad = [](const std::optional<ManifestDatei>* e) { return *e ? std::string_view((*e)->Pfad) : ""; };
  std::stable_sort(reihe.begin(), reihe.end(), [&](auto* a, auto* b) { return OrdinalVor(pfad(a), pfad(b)); });

  bj::array dateien;
  dateien.reserve(reihe.size());
  for (const auto* eintrag : reihe) {
    if (!*eintrag) {
      dateien.emplace_back(nullptr);
      continue;
    }
    bj::object datei;
    datei.emplace("pfad", (*eintrag)->Pfad);
    datei.emplace("sha256", (*eintrag)->Sha256);
    datei.emplace("groesse", (*eintrag)->Groesse);
    dateien.emplace_back(std::move(datei));
  }
  bj::object ergebnis;
  ergebnis.emplace("dateien", std::move(dateien));
  return ergebnis;
}

}  // namespace

Manifestergebnis Fassungsmanifest::Lies(std::string_view text) {
  if (text::IstNurLeerraum(text)) return Fehlschlag(std::string(Leer));
  // Read straight into the record, bounded by the limits while it is read: a
  // text of 64 MiB must not become a tree of gigabytes.
  Manifestlesung lesung = Manifestleser::Lies(text);
  if (!lesung.syntaxfehler.empty()) return Fehlschlag(std::string(KeinJson) + lesung.syntaxfehler);
  if (lesung.null) return Fehlschlag(std::string(Leer));
  // A value of the wrong JSON type fails the whole manifest, named by where it
  // stands, so that a publisher finds the fault.
  if (lesung.typfehler)
    return Fehlschlag(std::string(KeinJson) + "Der Wert bei " + *lesung.typfehler + " hat den falschen JSON-Typ.");
  if (Fehlermeldung fehler = Pruefe(lesung.manifest)) return Fehlschlag(std::move(fehler).Text());
  return {std::move(lesung.manifest), std::nullopt};
}

Fehlermeldung Fassungsmanifest::Pruefe(const Fassungsmanifest& m) {
  if (Fehlermeldung fehler = PruefeKopf(m)) return fehler;
  for (const auto& [rid, inhalt] : m.Rids)
    if (Fehlermeldung fehler = PruefeRid(rid, inhalt.Dateien)) return fehler;
  return {};
}

std::string Fassungsmanifest::ZuJson(const Fassungsmanifest& m) {
  std::vector<const std::pair<std::string, RidInhalt>*> rids;
  rids.reserve(m.Rids.size());
  for (const auto& eintrag : m.Rids) rids.push_back(&eintrag);
  std::stable_sort(rids.begin(), rids.end(), [](auto* a, auto* b) { return OrdinalVor(a->first, b->first); });

  bj::object ridObjekt;
  for (const auto* eintrag : rids) ridObjekt.emplace(eintrag->first, DateienAlsJson(eintrag->second));

  bj::object wurzel;
  wurzel.emplace("produkt", m.Produkt);
  wurzel.emplace("fassung", m.Fassung);
  wurzel.emplace("mindestStarter", json::TextOderNull(m.MindestStarter));
  wurzel.emplace("rids", std::move(ridObjekt));
  return json::Schreibe(wurzel);
}

bool Fassungsmanifest::PfadSicher(std::string_view pfad) noexcept {
  // A UTF-16 code unit takes at most three UTF-8 bytes: longer texts need no look.
  if (pfad.empty() || pfad.size() > 3 * HoechstPfadlaenge) return false;
  // No segment may be empty or end in a blank or a dot (which covers "." and
  // ".."): so no "/" at either end, and none after "/", " " or ".".
  const auto segmentEnde = [](char c) { return c != '/' && c != ' ' && c != '.'; };
  if (pfad.front() == '/' || !segmentEnde(pfad.back())) return false;

  // Code units: one per byte, less the continuation bytes, plus one more for each
  // character above U+FFFF (its four-byte sequence begins with 0xF0 to 0xF4).
  std::size_t einheiten = pfad.size();
  bool nurAscii = true;
  for (std::size_t i = 0; i < pfad.size(); ++i) {
    const auto byte = static_cast<unsigned char>(pfad[i]);
    if (!Besonders[byte]) continue;
    if (byte == '/') {
      if (!segmentEnde(pfad[i - 1])) return false;
    } else if (byte < 0x80) {
      return false;  // a control character, backslash or colon
    } else {
      nurAscii = false;
      if (byte < 0xC0) --einheiten;
      if (byte >= 0xF0) ++einheiten;
      // U+0080 to U+009F, the second control block, are 0xC2 0x80 to 0xC2 0x9F.
      if (byte == 0xC2 && i + 1 < pfad.size() && static_cast<unsigned char>(pfad[i + 1]) <= 0x9F) return false;
    }
  }
  // Invalid UTF-8 never names a file the rest of the system could agree on (and
  // the count above holds only for valid UTF-8).
  return einheiten <= HoechstPfadlaenge && (nurAscii || text::GueltigesUtf8(pfad));
}

std::optional<std::vector<ManifestDatei>> Fassungsmanifest::DateienFuer(std::string_view rid) const {
  for (const auto& [schluessel, inhalt] : Rids) {
    if (schluessel != rid) continue;
    std::vector<ManifestDatei> dateien;
    dateien.reserve(inhalt.Dateien.size());
    for (const auto& eintrag : inhalt.Dateien)
      if (eintrag) dateien.push_back(*eintrag);
    return dateien;
  }
  return std::nullopt;
}

}  // namespace velmar::aktualisierung
