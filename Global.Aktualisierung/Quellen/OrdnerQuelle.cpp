#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"
#include <vector>
#include "Plattform/Pfadtext.h"
#include "Plattform/Zieldatei.h"
#include "Plattform/Deskriptor.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "Global.Aktualisierung/Quellen/Quellaufbau.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace {

namespace fs = std::filesystem;

// What lies at the path (links followed). A path the system cannot look at (a
// folder without access rights, a loop of links) raises, so that an unreadable
// source counts as unreached, not as empty.
dateien::Dateiart Art(const fs::path& pfad) { return dateien::Art(pfad, dateien::Verweise::Folgen); }

// Only a regular file counts as present.
bool IstDatei(const fs::path& pfad) { return Art(pfad) == dateien::Dateiart::Datei; }

}  // namespace

OrdnerQuelle::OrdnerQuelle(fs::path ordner) : ordner_(std::move(ordner)) {}

Zielantwort OrdnerQuelle::ZielAsync(const std::string& rid, std::stop_token abbruch) {
  const Zielantwort antwort = Quellaufbau::FrageZiel(rid, [&](const std::string& relativ) {
    if (abbruch.stop_requested()) WirfAbbruch();
    const fs::path datei = ordner_ / dateien::Pfad(relativ);
    if (!IstDatei(datei)) {
      if (Art(ordner_) == dateien::Dateiart::Ordner) return Abruf::Fehlt(true);
      return Abruf::Fehlt(false, text::Zitat(dateien::Utf8(ordner_)) + ": kein Ordner");
    }
    std::optional<std::string> text = dateien::LiesTextBegrenzt(datei, Quellaufbau::HoechstText);
    if (abbruch.stop_requested()) WirfAbbruch();
    // A larger file is no file of the layout: the empty text reads as malformed.
    return Abruf::Gefunden(std::move(text).value_or(std::string()));
  });
  if (!antwort.Erreicht && abbruch.stop_requested()) WirfAbbruch();
  return antwort;
}

bool OrdnerQuelle::HolenAsync(const std::string& relativ, const fs::path& ziel,
                              std::optional<std::uint64_t> hoechstens, std::stop_token abbruch) {
  if (!Quellaufbau::Relativ(relativ)) return false;
  if (abbruch.stop_requested()) WirfAbbruch();
  try {
    const fs::path datei = ordner_ / dateien::Pfad(relativ);
    return IstDatei(datei) && KopiereAsync(datei, ziel, hoechstens, abbruch);
  } catch (const Fehler& fehler) {
    if (!fehler.IstEinAusgabeOderZugriff()) throw;
    if (abbruch.stop_requested()) WirfAbbruch();
    return false;
  }
}

Bereichsausgang OrdnerQuelle::HoleBereicheAsync(const std::string& relativ, const std::vector<Dateibereich>& bereiche,
                                                const Bereichsempfang& empfang, std::stop_token abbruch) {
  PruefeBereiche(bereiche);
  if (!Quellaufbau::Relativ(relativ)) return Bereichsausgang::Gescheitert;
  if (abbruch.stop_requested()) WirfAbbruch();
  try {
    const fs::path datei = ordner_ / dateien::Pfad(relativ);
    if (!IstDatei(datei)) return Bereichsausgang::Gescheitert;
    const dateien::Deskriptor quelle = dateien::OeffneZumLesen(datei);
    std::vector<char> puffer(256 * 1024);
    for (std::size_t i = 0; i < bereiche.size(); ++i) {
      quelle.ZuStelle(bereiche[i].Anfang, datei);
      for (std::uint64_t stelle = bereiche[i].Anfang, ende = stelle + bereiche[i].Laenge; stelle < ende;) {
        if (abbruch.stop_requested()) WirfAbbruch();
        const std::size_t anzahl = quelle.Lies(puffer.data(), std::min<std::uint64_t>(puffer.size(), ende - stelle), datei);
        if (anzahl == 0) return Bereichsausgang::NichtUnterstuetzt;
        if (!empfang(i, stelle, {puffer.data(), anzahl})) return Bereichsausgang::Gescheitert;
        stelle += anzahl;
      }
    }
    return Bereichsausgang::Geliefert;
  } catch (const Fehler& fehler) {
    if (!fehler.IstEinAusgabeOderZugriff()) throw;
    if (abbruch.stop_requested()) WirfAbbruch();
    return Bereichsausgang::Gescheitert;
  }
}

std::optional<Paketdatei> OrdnerQuelle::OeffneVorOrt(const std::string& relativ, std::uint64_t hoechstens,
                                                     std::stop_token abbruch) {
  if (!Quellaufbau::Relativ(relativ)) return std::nullopt;
  if (abbruch.stop_requested()) WirfAbbruch();
  try {
    const fs::path datei = ordner_ / dateien::Pfad(relativ);
    if (!IstDatei(datei)) return std::nullopt;
    // Refuses a FIFO or device that took the file's place since it was looked at.
    Paketdatei paket(datei);
    if (paket.Datei().Groesse(datei) > hoechstens) return std::nullopt;
    return paket;
  } catch (const Fehler& fehler) {
    if (!fehler.IstEinAusgabeOderZugriff()) throw;
    return std::nullopt;
  }
}

bool OrdnerQuelle::BerichtAsync(const Starterbericht&, std::stop_token) { return false; }

bool OrdnerQuelle::KopiereAsync(const std::filesystem::path& von, const std::filesystem::path& nach,
                                std::optional<std::uint64_t> hoechstens, const std::stop_token& abbruch) {
  // Refuses a FIFO or device that took the file's place since it was looked at.
  const dateien::Deskriptor quelle = dateien::OeffneZumLesen(von);
  if (hoechstens && quelle.Groesse(von) > *hoechstens) return false;

  dateien::Zieldatei ziel(nach);
  std::vector<char> puffer(256 * 1024);
  for (;;) {
    if (abbruch.stop_requested()) WirfAbbruch();
    const std::size_t anzahl = quelle.Lies(puffer.data(), puffer.size(), von);
    if (anzahl == 0) break;
    // The file may grow while it is copied.
    if (hoechstens && ziel.Geschrieben() + anzahl > *hoechstens) return false;
    ziel.Schreibe({puffer.data(), anzahl});
  }
  ziel.Schliesse();
  return true;
}

}  // namespace velmar::aktualisierung
