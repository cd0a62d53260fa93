#include "Global.Aktualisierung/Ablage/Ablagedateien.h"

#include <cstddef>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include "Global.Aktualisierung/Ablage/Entpacker.h"
#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Sha256.h"
#include "Plattform/Text.h"
#include "Plattform/Warten.h"
#include "Plattform/ZipArchiv.h"
#include "Plattform/Zwischendatei.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

namespace {

enum class Paketart { Zip, TarGz, Unbekannt };

// The kind by the first two bytes alone, whatever the file is called.
Paketart PaketartVon(const Paketdatei& paketdatei) {
  const dateien::Deskriptor& d = paketdatei.Datei();
  const fs::path& paket = paketdatei.Pfad();
  d.ZumAnfang(paket);
  unsigned char anfang[2];
  std::size_t gelesen = 0;
  while (gelesen < sizeof anfang) {
    const std::size_t n = d.Lies(anfang + gelesen, sizeof anfang - gelesen, paket);
    if (n == 0) throw Fehler(Fehlerart::EinAusgabe, "Lesen von „" + dateien::Utf8(paket) + "“: Unerwartetes Dateiende.");
    gelesen += n;
  }
  if (anfang[0] == 0x50 && anfang[1] == 0x4B) return Paketart::Zip;
  if (anfang[0] == 0x1F && anfang[1] == 0x8B) return Paketart::TarGz;
  return Paketart::Unbekannt;
}

// "{name}.alt-" and 8 random lower-case hexadecimal digits.
fs::path BeiseiteName(const fs::path& ziel) {
  std::random_device zufall;
  std::uniform_int_distribution<int> ziffer(0, 15);
  std::string name = dateien::Utf8(ziel.filename()) + ".alt-";
  for (int i = 0; i < 8; ++i) name += text::HexZiffer(static_cast<unsigned>(ziffer(zufall)));
  return ziel.parent_path() / dateien::Pfad(name);
}

}  // namespace

void Weg(const fs::path& pfad) { dateien::EntferneBaum(pfad); }

void TryWeg(const fs::path& pfad) noexcept { dateien::TryEntferneBaum(pfad); }

bool TryKopiere(const fs::path& von, const fs::path& nach) noexcept {
  try {
    return dateien::TryKopiereUeber(von, nach, {});
  } catch (...) {
    return false;
  }
}

std::string ShaAsync(const fs::path& datei, std::stop_token abbruch) {
  return Sha256::VonDatei(datei, std::move(abbruch));
}

void Ersetze(const fs::path& quelle, const fs::path& ziel) {
  // A source that cannot be read is not the target's fault: the target stays where it is.
  const dateien::Deskriptor von = dateien::OeffneZumLesen(quelle);
  // The copy is made beside the target and renamed over it: a full disk, a crash or
  // a second launcher doing the same leaves the old program or the new one at the
  // target, never a part of one.
  dateien::Zwischendatei neu(ziel);
  dateien::KopiereUeber(von, neu.Pfad());
  try {
    neu.Veroeffentliche();
    return;
  } catch (const Fehler& f) {
    // Only a refused rename is mended by moving the target aside; the new program in
    // place with its folder not flushed is reported as it is.
    if (neu.IstVeroeffentlicht() || !f.IstEinAusgabeOderZugriff() || !dateien::Vorhanden(ziel, dateien::Verweise::Selbst))
      throw;
  }
  // A running program's file cannot be replaced on Windows, but it can be renamed: it
  // keeps running from the moved file, and the next start uses the copy.
  fs::path beiseite = BeiseiteName(ziel);
  while (!dateien::VerschiebeOhneErsetzen(ziel, beiseite)) beiseite = BeiseiteName(ziel);
  neu.Veroeffentliche();
}

void BeiseiteWeg(const fs::path& ziel) noexcept {
  try {
    const fs::path ordner = ziel.parent_path();
    if (!dateien::IstOrdner(ordner)) return;
    const std::string name = dateien::Utf8(ziel.filename()) + ".alt-";
    for (const dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(ordner))
      if (!eintrag.ordner && eintrag.name.starts_with(name)) TryWeg(eintrag.pfad);
    dateien::Zwischendatei::RaeumeAuf(ziel);
  } catch (const Fehler&) {
    // What cannot be listed now is tried again by the next command.
  }
}

void EntpackenAsync(const fs::path& paket, const fs::path& ziel, std::stop_token abbruch) {
  EntpackenAsync(Paketdatei(paket), ziel, std::move(abbruch));
}

void EntpackenAsync(const Paketdatei& paket, const fs::path& ziel, std::stop_token abbruch) {
  // What the check read is what is unpacked: a file that is a ZIP archive to the
  // check may begin like anything else.
  if (const ZipArchiv* archiv = paket.Archiv()) {
    Entpacker::Zip(*archiv, ziel, abbruch);
    return;
  }
  switch (PaketartVon(paket)) {
    case Paketart::Zip:
      Entpacker::Zip(ZipArchiv::Oeffne(paket.Datei()), ziel, abbruch);
      return;
    case Paketart::TarGz:
      Entpacker::TarGz(paket.Datei(), paket.Pfad(), ziel, abbruch);
      return;
    case Paketart::Unbekannt:
      break;
  }
  throw Fehler(Fehlerart::UngueltigeDaten, "Weder zip noch tar.gz.");
}

void VerschiebeAsync(const fs::path& von, const fs::path& nach, std::stop_token abbruch, int versuche,
                     std::chrono::milliseconds pause) {
  if (versuche < 1) WirfArgument("versuche");
  if (pause < std::chrono::milliseconds::zero()) WirfArgument("pause");
  for (int versuch = 1;; ++versuch) {
    bool verschoben = false;
    try {
      verschoben = dateien::VerschiebeOhneErsetzen(von, nach);
    } catch (const Fehler& f) {
      if (!f.IstEinAusgabeOderZugriff() || versuch >= versuche) throw;
      if (!Warte(pause, abbruch)) WirfAbbruch();
      continue;
    }
    // An existing target is no passing lock: waiting would not make it go away.
    if (!verschoben)
      throw Fehler(Fehlerart::EinAusgabe,
                   "Verschieben von „" + dateien::Utf8(von) + "“ nach „" + dateien::Utf8(nach) + "“: Das Ziel ist schon da.");
    return;
  }
}

}  // namespace velmar::aktualisierung
