#include "Global.Aktualisierung/Ablage/Ladepaket.h"

#include <exception>
#include <utility>

#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Vorsilbe = "laden-";

fs::path Paketname(const Ablage& ablage, const std::string& fassung) {
  return ablage.Ort() / dateien::Pfad(std::string(Vorsilbe) + fassung + ".paket");
}

fs::path Merkname(const Ablage& ablage, const std::string& fassung) {
  return ablage.Ort() / dateien::Pfad(std::string(Vorsilbe) + fassung + ".merkmal");
}

}  // namespace

Ladepaket::Ladepaket(const Ablage& ablage, const std::string& fassung)
    : paket_(Paketname(ablage, fassung)), merkdatei_(Merkname(ablage, fassung)) {
  dateien::ErstelleOrdner(ablage.Ort());
  RaeumeAuf(ablage, fassung);
}

Ladepaket::~Ladepaket() {
  if (behalten_) return;
  TryWeg(paket_);
  TryWeg(merkdatei_);
}

Holergebnis Ladepaket::LadeAsync(IQuelle& quelle, const FassungsAuftrag& auftrag, std::stop_token abbruch,
                                 std::function<void(std::uint64_t fertig, std::uint64_t gesamt)> fortschritt) {
  Holweise weise;
  weise.Hoechstens = IQuelle::HoechstPaket;
  weise.Merkdatei = merkdatei_;
  weise.Pruefsumme = true;
  weise.Fortschritt = std::move(fortschritt);
  Holergebnis ergebnis = quelle.HoleAsync(auftrag.Url, paket_, weise, std::move(abbruch));
  // Bytes of a download that broke wait for the next command; a failure of any
  // other kind, or a cancellation (which raises past this), leaves nothing.
  behalten_ = !ergebnis.Geholt() && ergebnis.Fortsetzbar;
  // What stays for the next command must last: bytes a power loss took would only make
  // the continued package fail its checksum. A successful download needs no flush: it
  // is taken in from the cache and deleted.
  if (behalten_) {
    try {
      dateien::Festschreiben(paket_);
    } catch (const Fehler& f) {
      if (!f.IstEinAusgabeOderZugriff()) throw;
      behalten_ = false;
    }
  }
  if (ergebnis.Geholt() && !ergebnis.Sha256.empty()) sha256_ = ergebnis.Sha256;
  return ergebnis;
}

void Ladepaket::RaeumeAuf(const Ablage& ablage) noexcept { RaeumeAuf(ablage, {}); }

void Ladepaket::RaeumeAuf(const Ablage& ablage, const std::string& ausser) noexcept {
  try {
    if (!dateien::IstOrdner(ablage.Ort())) return;
    for (const dateien::Ordnereintrag& eintrag : dateien::ListeOrdner(ablage.Ort())) {
      if (eintrag.ordner || !eintrag.name.starts_with(Vorsilbe)) continue;
      if (!ausser.empty() && (eintrag.pfad == Paketname(ablage, ausser) || eintrag.pfad == Merkname(ablage, ausser)))
        continue;
      TryWeg(eintrag.pfad);
    }
  } catch (...) {
    // What cannot be listed now goes with a later download.
  }
}

}  // namespace velmar::aktualisierung
