#include "Global.Pakete/Paketinhalt.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "Global.Paketvertrag/Namen.h"
#include "Plattform/Fehler.h"
#include "Plattform/Json.h"
#include "Plattform/Sha256.h"
#include "Plattform/Text.h"

namespace velmar::pakete {

namespace {

namespace bj = boost::json;

[[noreturn]] void Scheitere(const std::string& meldung) { throw Fehler(Fehlerart::UngueltigeDaten, meldung); }

std::string Gequotet(std::string_view name) { return text::Zitat(Paketinhalt::Kurz(name)); }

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

// A plain JSON integer: written without fraction or exponent.
std::optional<std::int64_t> GanzeZahl(const bj::value* wert) {
  if (wert == nullptr || !wert->is_int64()) return std::nullopt;
  return wert->get_int64();
}

}  // namespace

std::vector<Paketeintrag> Paketinhalt::Lies(const ZipArchiv& zip) {
  std::vector<Paketeintrag> liste;
  std::unordered_set<std::string, text::OhneFallHash, text::OhneFallGleich> gesehen;
  std::vector<unsigned char> puffer(Puffergroesse);
  std::uint64_t gesamt = 0;

  for (const auto& eintrag : zip.Eintraege()) {
    if (IstVerzeichnis(eintrag) || IstReserviert(eintrag.name)) continue;
    if (liste.size() >= HoechstEintraege)
      Scheitere("Mehr als " + std::to_string(HoechstEintraege) + " Einträge.");
    std::string name = NameAlsText(eintrag);
    if (auto fehler = PfadFehler(name)) Scheitere(Gequotet(name) + ": " + *fehler);
    if (!gesehen.insert(name).second) Scheitere(Gequotet(name) + " steht doppelt im Paket.");

    Sha256 hasher;
    std::int64_t groesse = 0;
    ZipArchiv::Leser leser = zip.Oeffne(eintrag);
    while (std::size_t gelesen = leser.Lies(puffer.data(), puffer.size())) {
      gesamt += gelesen;
      if (gesamt > HoechstEntpackt)
        Scheitere("Mehr als " + std::to_string(HoechstEntpackt / (1024 * 1024)) + " MiB entpackt.");
      hasher.Fuege(puffer.data(), gelesen);
      groesse += static_cast<std::int64_t>(gelesen);
    }
    liste.push_back({std::move(name), groesse, hasher.HexText()});
  }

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
  if (bytes.size() > HoechstVerzeichnisBytes) return scheitert("Das Inhaltsverzeichnis ist zu gross.");
  json::Dokument dokument = json::LiesStreng(bytes, 8);
  if (!dokument.wert) return scheitert("Das Inhaltsverzeichnis ist kein gültiges JSON.");

  const bj::object* wurzel = dokument.wert->if_object();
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

std::optional<std::string> Paketinhalt::PfadFehler(std::string_view pfad) {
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
