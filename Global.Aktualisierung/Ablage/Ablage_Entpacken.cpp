#include "Global.Aktualisierung/Ablage/Ablage.h"

#include <cstddef>

#include "Global.Aktualisierung/Ablage/Entpacker.h"
#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Warten.h"
#include "Plattform/ZipArchiv.h"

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

}  // namespace

void Ablage::EntpackenAsync(const fs::path& paket, const fs::path& ziel, std::stop_token abbruch) {
  EntpackenAsync(Paketdatei(paket), ziel, std::move(abbruch));
}

void Ablage::EntpackenAsync(const Paketdatei& paket, const fs::path& ziel, std::stop_token abbruch) {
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

void Ablage::VerschiebeAsync(const fs::path& von, const fs::path& nach, std::stop_token abbruch, int versuche,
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
