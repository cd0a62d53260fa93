#include "Global.Aktualisierung/Ablage/Fassungsbau.h"

#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/ZipArchiv.h"

#include <functional>

namespace velmar::aktualisierung {

namespace {

constexpr std::string_view ZuGross = "manifest.json ist zu gross.";

Manifestergebnis Fehlschlag(std::string text) { return {std::nullopt, std::move(text)}; }

bool IstArchivfehler(const Fehler& fehler) noexcept {
  return fehler.IstEinAusgabeOderZugriff() || fehler.Art() == Fehlerart::UngueltigeDaten;
}

// The manifest out of the archive `geprueft`, or out of the one `oeffnen` opens.
Manifestergebnis AusArchiv(const ZipArchiv* geprueft, const std::function<ZipArchiv()>& oeffnen,
                           std::uint64_t hoechstens) {
  std::optional<std::string> text;
  try {
    std::optional<ZipArchiv> eigenes;
    if (geprueft == nullptr) eigenes = oeffnen();
    const ZipArchiv& archiv = geprueft != nullptr ? *geprueft : *eigenes;
    const ZipArchiv::Eintrag* eintrag = archiv.Finde("manifest.json");
    if (eintrag == nullptr) return Fehlschlag("manifest.json fehlt im Paket.");
    if (eintrag->groesse > hoechstens) return Fehlschlag(std::string(ZuGross));
    // The header may understate the size; the reader counts what really comes.
    text = archiv.LiesGanz(*eintrag, hoechstens);
  } catch (const Fehler& fehler) {
    if (!IstArchivfehler(fehler)) throw;
    return Fehlschlag(fehler.what());
  }
  if (!text) return Fehlschlag(std::string(ZuGross));
  return Fassungsmanifest::Lies(dateien::OhneBom(*text));
}

}  // namespace

Manifestergebnis Fassungsbau::LiesManifest(const std::filesystem::path& paket, std::uint64_t hoechstens) {
  return AusArchiv(nullptr, [&] { return ZipArchiv::Oeffne(paket, ZipArchiv::Pruefung::Voll, Paketdatei::Archivgrenzen); },
                   hoechstens);
}

Manifestergebnis Fassungsbau::LiesManifest(const Paketdatei& paket, std::uint64_t hoechstens) {
  return AusArchiv(
      paket.Archiv(),
      [&] { return ZipArchiv::Oeffne(paket.Datei(), ZipArchiv::Pruefung::Voll, Paketdatei::Archivgrenzen); },
      hoechstens);
}

}  // namespace velmar::aktualisierung
