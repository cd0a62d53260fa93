#include "Global.Pakete/Paketinhalt.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <unordered_set>

#include "Global.Paketvertrag/Namen.h"
#include "Plattform/Fehler.h"
#include "Plattform/Json.h"
#include "Plattform/Reihenarbeit.h"
#include "Plattform/Sha256.h"
#include "Plattform/System.h"
#include "Plattform/Text.h"

namespace velmar::pakete {

namespace {

namespace bj = boost::json;

// The kind matters to Paketsignatur::Pruefe: while the payload is read, UngueltigeDaten becomes a
// refusal with this message, other kinds end in a general one.
[[noreturn]] void Scheitere(const std::string& meldung) { throw Fehler(Fehlerart::UngueltigeDaten, meldung); }

std::string Gequotet(std::string_view name) { return text::Zitat(Paketinhalt::Kurz(name)); }

// A folder entry that declares data is not skipped, so it meets the path rules and the hashing
// like a payload member.
bool IstVerzeichnis(const ZipArchiv::Eintrag& eintrag) { return eintrag.ordner && eintrag.groesse == 0; }

bool IstReserviert(std::string_view name) {
  return name == Paketinhalt::Inhaltsverzeichnis || name == Paketinhalt::Signaturdatei;
}

// The name as text: a name that is not valid UTF-8 reads with U+FFFD in place of
// the bytes that do not decode, as a UTF-8 decoder hands it out.
std::string NameAlsText(const ZipArchiv::Eintrag& eintrag) {
  return eintrag.namenGueltig ? eintrag.name : text::AusUtf16(text::ZuUtf16(eintrag.name));
}

bool IstSteuerzeichen(char16_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string ZuvielEntpackt() {
  return "Mehr als " + std::to_string(Paketinhalt::HoechstEntpackt / (1024 * 1024)) + " MiB entpackt.";
}

// One member as read: its byte count and digest.
struct Gelesen {
  std::int64_t groesse = 0;
  std::string sha256;
};

// What a member's step answers when the bytes of all threads passed the limit
// during it; never a message.
constexpr std::string_view UeberDerGrenze = "\x01";

// Reads one member through its own buffer into its digest and, when given, the
// writer. `weiter` gets each read's byte count; false stops the member (then the
// result is false and `ergebnis` incomplete).
template <class Weiter>
bool LiesMitglied(const ZipArchiv& zip, const ZipArchiv::Eintrag& eintrag, Gelesen& ergebnis,
                  aktualisierung::Entpackziel::Mitglied* schreiber, const std::stop_token& stop, Weiter&& weiter) {
  const auto puffer = std::make_unique_for_overwrite<char[]>(Paketinhalt::Puffergroesse);
  Sha256 hasher;
  std::int64_t groesse = 0;
  ZipArchiv::Leser leser = zip.Oeffne(eintrag);
  while (const std::size_t gelesen = leser.Lies(puffer.get(), Paketinhalt::Puffergroesse)) {
    if (stop.stop_requested()) WirfAbbruch();
    if (!weiter(gelesen)) return false;
    hasher.Fuege(puffer.get(), gelesen);
    groesse += static_cast<std::int64_t>(gelesen);
    if (schreiber != nullptr) schreiber->Schreibe(puffer.get(), gelesen);
  }
  ergebnis = {groesse, hasher.HexText()};
  return true;
}

// A plain JSON integer: written without fraction or exponent.
std::optional<std::int64_t> GanzeZahl(const bj::value* wert) {
  // A missing key arrives as null. 1.0 and 1e0 are held as double and give nothing, as does an
  // integer beyond the int64 range.
  if (wert == nullptr || !wert->is_int64()) return std::nullopt;
  return wert->get_int64();
}

}  // namespace

std::vector<Paketeintrag> Paketinhalt::Lies(const ZipArchiv& zip, aktualisierung::Entpackziel* ziel,
                                            std::size_t faeden) {
  // The names first, in order: they cost nothing to check, and the member that
  // breaks a rule ends the list of members to hash (those before it are read, so
  // that a damaged one among them is reported first, as in one walk).
  std::vector<const ZipArchiv::Eintrag*> mitglieder;
  std::vector<std::string> namen;
  Fehlermeldung namensfehler;
  std::unordered_set<std::string, text::OhneFallHash, text::OhneFallGleich> gesehen;
  for (const auto& eintrag : zip.Eintraege()) {
    if (IstVerzeichnis(eintrag) || IstReserviert(eintrag.name)) continue;
    if (mitglieder.size() >= HoechstEintraege) {
      namensfehler = "Mehr als " + std::to_string(HoechstEintraege) + " Einträge.";
      break;
    }
    std::string name = NameAlsText(eintrag);
    if (Fehlermeldung fehler = PfadFehler(name)) {
      namensfehler = Gequotet(name) + ": " + fehler.Text();
      break;
    }
    if (!gesehen.insert(name).second) {
      namensfehler = Gequotet(name) + " steht doppelt im Paket.";
      break;
    }
    mitglieder.push_back(&eintrag);
    namen.push_back(std::move(name));
  }

  // Then the members on several threads. The limit holds over the bytes of all
  // threads together; when they pass it, which member crossed it in row order is
  // found by reading on from the first member that saw it, one after the other.
  std::vector<Gelesen> gelesen(mitglieder.size());
  std::vector<char> sahGrenze(mitglieder.size(), 0);
  std::atomic<std::uint64_t> gesamt{0};
  const Reihenschritt schritt = [&](std::size_t stelle, std::stop_token stop) -> Fehlermeldung {
    std::unique_ptr<aktualisierung::Entpackziel::Mitglied> schreiber =
        ziel != nullptr ? ziel->Beginne(zip, *mitglieder[stelle]) : nullptr;
    const bool ganz = LiesMitglied(zip, *mitglieder[stelle], gelesen[stelle], schreiber.get(), stop,
                                   [&gesamt](std::size_t n) { return gesamt.fetch_add(n) + n <= HoechstEntpackt; });
    if (!ganz) {
      sahGrenze[stelle] = 1;
      return std::string(UeberDerGrenze);
    }
    if (schreiber) schreiber->Fertig();
    return {};
  };
  const std::size_t threads = faeden != 0 ? faeden : system::Kerne();
  const std::stop_token abbruch = ziel != nullptr ? ziel->Abbruch() : std::stop_token();
  if (ErledigeInReihe(mitglieder.size(), threads, schritt, abbruch)) {
    const auto erste = static_cast<std::size_t>(std::find(sahGrenze.begin(), sahGrenze.end(), 1) - sahGrenze.begin());
    std::uint64_t davor = 0;
    for (std::size_t i = 0; i < erste; ++i) davor += static_cast<std::uint64_t>(gelesen[i].groesse);
    for (std::size_t i = erste; i < mitglieder.size(); ++i) {
      LiesMitglied(zip, *mitglieder[i], gelesen[i], nullptr, abbruch, [&davor](std::size_t n) {
        davor += n;
        if (davor > HoechstEntpackt) Scheitere(ZuvielEntpackt());
        return true;
      });
    }
  }
  if (namensfehler) Scheitere(namensfehler.Text());

  std::vector<Paketeintrag> liste;
  liste.reserve(mitglieder.size());
  for (std::size_t i = 0; i < mitglieder.size(); ++i)
    liste.push_back({std::move(namen[i]), gelesen[i].groesse, std::move(gelesen[i].sha256)});
  std::sort(liste.begin(), liste.end(), [](const Paketeintrag& a, const Paketeintrag& b) {
    return text::VergleicheOrdinal(a.Pfad, b.Pfad) < 0;
  });
  return liste;
}

std::optional<std::vector<Paketeintrag>> Paketinhalt::AusVerzeichnis(std::string_view bytes,
                                                                     std::string& meldung) {
  meldung.clear();
  auto scheitert = [&](std::string text) {
    meldung = std::move(text);
    return std::nullopt;
  };
  // The size is tested before parsing, which bounds the work spent on the table.
  if (bytes.size() > HoechstVerzeichnisBytes) return scheitert("Das Inhaltsverzeichnis ist zu gross.");
  json::Dokument dokument = json::LiesStreng(bytes, 8);
  if (!dokument.wert) return scheitert("Das Inhaltsverzeichnis ist kein gültiges JSON.");

  const bj::object* wurzel = dokument.wert->if_object();
  // An empty optional is unequal to 1, so a missing format and one written as 1.0 are refused here
  // as well.
  if (wurzel == nullptr || GanzeZahl(wurzel->if_contains("format")) != 1)
    return scheitert("Unbekanntes Format des Inhaltsverzeichnisses.");
  const bj::value* eintraege = wurzel->if_contains("eintraege");
  if (eintraege == nullptr || !eintraege->is_array())
    return scheitert("Dem Inhaltsverzeichnis fehlen die Einträge.");
  const bj::array& feld = eintraege->get_array();
  if (feld.size() > HoechstEintraege)
    return scheitert("Mehr als " + std::to_string(HoechstEintraege) + " Einträge im Inhaltsverzeichnis.");

  std::vector<Paketeintrag> liste;
  liste.reserve(feld.size());
  for (const bj::value& element : feld) {
    // An element that is no object leaves all three values empty and fails in the same test as a
    // missing field.
    const bj::object* objekt = element.if_object();
    const bj::value* pfad = objekt ? objekt->if_contains("pfad") : nullptr;
    std::optional<std::int64_t> groesse = objekt ? GanzeZahl(objekt->if_contains("groesse")) : std::nullopt;
    const bj::value* sha256 = objekt ? objekt->if_contains("sha256") : nullptr;
    if (pfad == nullptr || !pfad->is_string() || !groesse || *groesse < 0 || sha256 == nullptr ||
        !sha256->is_string())
      return scheitert("Ein Eintrag im Inhaltsverzeichnis ist unvollständig.");
    if (!aktualisierung::IstSha256(sha256->get_string()))
      return scheitert("Ein Hash im Inhaltsverzeichnis ist ungültig.");
    liste.push_back({std::string(pfad->get_string()), *groesse, std::string(sha256->get_string())});
  }
  return liste;
}

Fehlermeldung Paketinhalt::PfadFehler(std::string_view pfad) {
  std::size_t laenge = text::Utf16Laenge(pfad);
  if (laenge == 0 || laenge > HoechstPfadlaenge) return "Der Pfad ist leer oder zu lang.";
  if (pfad.starts_with('/') || pfad.find_first_of("\\:") != std::string_view::npos)
    return "Der Pfad ist nicht relativ.";
  std::u16string einheiten = text::ZuUtf16(pfad);
  if (std::any_of(einheiten.begin(), einheiten.end(), IstSteuerzeichen))
    return "Der Pfad enthält Steuerzeichen.";
  std::size_t anfang = 0;
  for (;;) {
    std::size_t ende = pfad.find('/', anfang);
    std::string_view segment =
        pfad.substr(anfang, ende == std::string_view::npos ? pfad.npos : ende - anfang);
    if (segment.empty() || segment == "." || segment == "..") return "Der Pfad führt aus dem Paket.";
    if (ende == std::string_view::npos) break;
    anfang = ende + 1;
  }
  // A name Windows cannot hold is refused on every system, so both give one verdict.
  return aktualisierung::WindowsNamensfehler(pfad);
}

std::string Paketinhalt::Kurz(std::string_view text) {
  if (text::Utf16Laenge(text) <= KurzLaenge) return std::string(text);
  return text::Gekuerzt(text, KurzLaenge);
}

std::optional<std::string> Paketinhalt::LiesBegrenzt(const ZipArchiv& zip, const ZipArchiv::Eintrag& eintrag,
                                                     std::uint64_t grenze) {
  return zip.LiesGanz(eintrag, grenze);
}

}  // namespace velmar::pakete
