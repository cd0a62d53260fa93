#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "Global.Aktualisierung/Quellen/Quellaufbau.h"
#include "Plattform/Dateien.h"
#include "Plattform/Dateikennung.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace {

namespace fs = std::filesystem;
using dateien::Lesewache;

// What lies at the path (links followed). A path the system cannot look at (a
// folder without access rights, a loop of links) raises, so that an unreadable
// source counts as unreached, not as empty.
dateien::Dateiart Art(const fs::path& pfad) { return dateien::Art(pfad, dateien::Verweise::Folgen); }

// Only a regular file counts as present.
bool IstDatei(const fs::path& pfad) { return Art(pfad) == dateien::Dateiart::Datei; }

std::string Stillstandsursache(const fs::path& ordner) { return text::Zitat(dateien::Utf8(ordner)) + ": keine Antwort"; }

// One small file of the layout as the query reads it.
Abruf LiesAbruf(const fs::path& ordner, const fs::path& datei) {
  if (!IstDatei(datei)) {
    if (Art(ordner) == dateien::Dateiart::Ordner) return Abruf::Fehlt(true);
    return Abruf::Fehlt(false, text::Zitat(dateien::Utf8(ordner)) + ": kein Ordner");
  }
  // A larger file is no file of the layout: the empty text reads as malformed.
  return Abruf::Gefunden(dateien::LiesTextBegrenzt(datei, Quellaufbau::HoechstText).value_or(std::string()));
}

// The file a copy began, opened: what its kept bytes belong to is its size, its time
// of change and its identity, so that a file replaced or rewritten meanwhile is
// started over.
struct Quelldatei {
  dateien::Deskriptor datei;
  std::uint64_t groesse = 0;
  std::string merkmal;
};

Quelldatei OeffneQuelle(const fs::path& pfad) {
  Quelldatei quelle{dateien::OeffneZumLesen(pfad), 0, {}};
  quelle.groesse = quelle.datei.Groesse(pfad);
  const std::int64_t geaendert = quelle.datei.Aenderungszeit(pfad);
  const std::optional<dateien::Dateikennung> kennung = dateien::KennungVon(pfad);
  if (!kennung) return quelle;
  quelle.merkmal = std::to_string(quelle.groesse) + ' ' + std::to_string(geaendert) + ' ' +
                   std::to_string(kennung->Geraet) + ':' + std::to_string(kennung->Nummer);
  return quelle;
}

}  // namespace

OrdnerQuelle::OrdnerQuelle(fs::path ordner, Quellfristen fristen) : ordner_(std::move(ordner)), fristen_(fristen) {}

Zielantwort OrdnerQuelle::ZielAsync(const std::string& rid, std::stop_token abbruch) {
  bool stillstand = false;
  Zielantwort antwort = Quellaufbau::FrageZiel(rid, [&](const std::string& relativ) {
    auto abruf = std::make_shared<Abruf>();
    const bool geendet = Lesewache::Abwarten(
        [abruf, ordner = ordner_, datei = ordner_ / dateien::Pfad(relativ)] { *abruf = LiesAbruf(ordner, datei); },
        Frist(abbruch));
    if (geendet) return std::move(*abruf);
    stillstand = true;
    return Abruf::Unerreichbar(Stillstandsursache(ordner_));
  });
  if (!antwort.Erreicht && abbruch.stop_requested()) WirfAbbruch();
  antwort.Stillstand = stillstand;
  return antwort;
}

bool OrdnerQuelle::HolenAsync(const std::string& relativ, const fs::path& ziel,
                              std::optional<std::uint64_t> hoechstens, std::stop_token abbruch) {
  Holweise weise;
  weise.Hoechstens = hoechstens;
  return HoleAsync(relativ, ziel, weise, std::move(abbruch)).Geholt();
}

Holergebnis OrdnerQuelle::HoleAsync(const std::string& relativ, const fs::path& ziel, const Holweise& weise,
                                    std::stop_token abbruch) {
  if (!Quellaufbau::Relativ(relativ)) return {};
  if (abbruch.stop_requested()) WirfAbbruch();
  const fs::path datei = ordner_ / dateien::Pfad(relativ);
  return Teilziel::HoleInVersuchen(ziel, weise, dateien::Utf8(datei), fristen_, abbruch,
                                   [&](Teilziel& teil) { return KopiereEinmal(datei, teil, abbruch); });
}

Holversuch OrdnerQuelle::KopiereEinmal(const fs::path& von, Teilziel& teil, const std::stop_token& abbruch) const {
  auto offen = std::make_shared<std::optional<Quelldatei>>();
  if (!Lesewache::Abwarten(
          [offen, von] {
            if (IstDatei(von)) *offen = OeffneQuelle(von);
          },
          Frist(abbruch)))
    return Holversuch::Stillstand;
  // Missing, or a FIFO or device where the file should be: nothing to copy.
  if (!*offen) return Holversuch::Gescheitert;
  Quelldatei& quelle = **offen;
  if (teil.Hoechstens() && quelle.groesse > *teil.Hoechstens()) return Holversuch::Gescheitert;
  Bewache(quelle.datei, abbruch);

  // The kept bytes are built on while the file is the one they came from, and
  // nothing tells otherwise; the checksum of the whole decides in the end.
  const bool weiter = teil.Behalten() > 0 && !quelle.merkmal.empty() && teil.Merkmal() == quelle.merkmal &&
                      teil.Behalten() <= quelle.groesse;
  if (weiter) {
    teil.Weiter(quelle.groesse);
  } else {
    teil.Neu(quelle.merkmal, quelle.groesse);
  }
  std::vector<char> puffer(256 * 1024);
  for (std::uint64_t stelle = teil.Behalten();;) {
    if (abbruch.stop_requested()) WirfAbbruch();
    std::size_t anzahl = 0;
    try {
      anzahl = quelle.datei.LiesAn(stelle, puffer.data(), puffer.size(), von);
    } catch (const Fehler& fehler) {
      if (!fehler.IstEinAusgabeOderZugriff()) throw;
      if (abbruch.stop_requested()) WirfAbbruch();
      return quelle.datei.Stillgestanden() ? Holversuch::Stillstand : Holversuch::Abgerissen;
    }
    // A file shorter than it was when opened broke off (a share may say so for a
    // moment); one that grows is read on, the bound holding.
    if (anzahl == 0) return stelle < quelle.groesse ? Holversuch::Abgerissen : Holversuch::Fertig;
    if (teil.Hoechstens() && stelle + anzahl > *teil.Hoechstens()) return Holversuch::Gescheitert;
    teil.Schreibe({puffer.data(), anzahl});
    stelle += anzahl;
  }
}

Bereichsausgang OrdnerQuelle::HoleBereicheAsync(const std::string& relativ, const std::vector<Dateibereich>& bereiche,
                                                const Bereichsempfang& empfang, std::stop_token abbruch) {
  PruefeBereiche(bereiche);
  if (!Quellaufbau::Relativ(relativ)) return Bereichsausgang::Gescheitert;
  if (abbruch.stop_requested()) WirfAbbruch();
  try {
    const fs::path datei = ordner_ / dateien::Pfad(relativ);
    auto offen = std::make_shared<std::optional<dateien::Deskriptor>>();
    if (!Lesewache::Abwarten(
            [offen, datei] {
              if (IstDatei(datei)) *offen = dateien::OeffneZumLesen(datei);
            },
            Frist(abbruch)) ||
        !*offen)
      return Bereichsausgang::Gescheitert;
    dateien::Deskriptor& quelle = **offen;
    Bewache(quelle, abbruch);
    std::vector<char> puffer(256 * 1024);
    for (std::size_t i = 0; i < bereiche.size(); ++i) {
      for (std::uint64_t stelle = bereiche[i].Anfang, ende = stelle + bereiche[i].Laenge; stelle < ende;) {
        if (abbruch.stop_requested()) WirfAbbruch();
        const std::size_t anzahl =
            quelle.LiesAn(stelle, puffer.data(), std::min<std::uint64_t>(puffer.size(), ende - stelle), datei);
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
    auto offen = std::make_shared<std::optional<Paketdatei>>();
    const dateien::Lesefrist frist = Frist(abbruch);
    // A folder that does not answer here leaves the package to HoleAsync, which
    // tries again and reports the stall.
    if (!Lesewache::Abwarten(
            [offen, datei = ordner_ / dateien::Pfad(relativ), hoechstens, frist] {
              if (!IstDatei(datei)) return;
              // Refuses a FIFO or device that took the file's place since it was looked at.
              Paketdatei paket(datei);
              if (paket.Datei().Groesse(datei) > hoechstens) return;
              if (Lesewache::KannHaengen(paket.Datei())) paket.Bewache(frist);
              *offen = std::move(paket);
            },
            frist))
      return std::nullopt;
    return std::move(*offen);
  } catch (const Fehler& fehler) {
    if (!fehler.IstEinAusgabeOderZugriff()) throw;
    return std::nullopt;
  }
}

void OrdnerQuelle::Bewache(dateien::Deskriptor& datei, const std::stop_token& abbruch) const {
  if (Lesewache::KannHaengen(datei)) datei.Bewache(Frist(abbruch));
}

bool OrdnerQuelle::BerichtAsync(const Starterbericht&, std::stop_token) { return false; }

}  // namespace velmar::aktualisierung
