#include "Starter/Fassungslader.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "Global.Aktualisierung/Aufsicht/Fassungswechsel.h"
#include "Global.Aktualisierung/Ablage/Ladepaket.h"
#include "Global.Aktualisierung/Ablage/Paketaufnahme.h"
#include "Global.Aktualisierung/Ablage/Standsperre.h"
#include "Plattform/Dateien.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Zeitpunkt.h"
#include "Starter/Anzeige/Bytezaehler.h"

namespace velmar::starter {

namespace {

using aktualisierung::Ablage;
using aktualisierung::Fassungswechsel;
using aktualisierung::IQuelle;
using aktualisierung::StandZeiger;
using aktualisierung::Standsperre;
using aktualisierung::Zielaktion;
using aktualisierung::Zielentscheid;

// The decision about the target on the state on disk, the product not running, no
// earlier failure and no pause; a changed state (lifted blocks) is written at once.
Zielentscheid Entscheide(const Ablage& ablage, const std::string& ziel) {
  Zielentscheid entscheid;
  Standsperre::Aendere(ablage, [&](const StandZeiger& s) {
    entscheid = Fassungswechsel::Zielwahl(s, ziel, false, std::nullopt, Zeitpunkt::JetztUtc(), Dauer::zero());
    return entscheid.Stand;
  });
  return entscheid;
}

bool IstInstalliert(const Ablage& ablage, const std::string& fassung) {
  const auto installiert = ablage.Installiert();
  return std::find(installiert.begin(), installiert.end(), fassung) != installiert.end();
}

// The product a store belongs to: the last segment of its root folder.
std::string ProduktVon(const Ablage& ablage) { return dateien::Utf8(ablage.Ort().filename()); }

}  // namespace

void Fassungslader::VorStartUmschaltenAsync(const Ablage& ablage, IQuelle& quelle, std::stop_token abbruch) const {
  const auto antwort = quelle.ZielAsync(ablage.Vorgaben().Rid, abbruch);
  if (!antwort.Auftrag) return;
  const std::string& fassung = antwort.Auftrag->Fassung;
  const Zielentscheid entscheid = Entscheide(ablage, fassung);
  if (entscheid.Aktion != Zielaktion::Wechseln || !IstInstalliert(ablage, fassung)) return;
  // Another launcher's intake of this product may be switching right now.
  const auto aufnahme = sperren_.WarteAufAufnahme(ProduktVon(ablage), abbruch);
  if (!aufnahme) return;
  // Decided again under the lock: the other launcher may have switched or blocked meanwhile.
  const Zielentscheid jetzt = Entscheide(ablage, fassung);
  if (jetzt.Aktion == Zielaktion::Wechseln && IstInstalliert(ablage, fassung)) Umschalten(ablage, jetzt.Stand, fassung);
}

std::optional<std::string> Fassungslader::LadenAsync(const Ablage& ablage, IQuelle& quelle, bool umschalten,
                                                      std::stop_token abbruch, IStarteranzeige* anzeige) const {
  if (anzeige != nullptr) anzeige->Report({"Fragt nach der neuesten Fassung …", 0, 0});
  const std::string& rid = ablage.Vorgaben().Rid;
  const auto antwort = quelle.ZielAsync(rid, abbruch);
  if (!antwort.Auftrag) {
    if (antwort.Erreicht) return "Die Quelle nennt keine Fassung für " + rid + ".";
    if (antwort.Stillstand) return std::string(aktualisierung::Ladepaket::Stillstand);
    // The address and the cause: which name did not resolve, which connection or
    // TLS check failed, which status came back.
    return antwort.Ursache.empty() ? std::string("Die Quelle ist nicht erreichbar.")
                                   : "Die Quelle ist nicht erreichbar: " + antwort.Ursache + ".";
  }
  const aktualisierung::FassungsAuftrag& auftrag = *antwort.Auftrag;
  const std::string& fassung = auftrag.Fassung;
  if (Entscheide(ablage, fassung).Aktion != Zielaktion::Wechseln) return std::nullopt;

  const std::string produkt = ProduktVon(ablage);
  const auto aufnahme = sperren_.WarteAufAufnahme(produkt, abbruch);
  if (!aufnahme) return "Ein anderer Starter nimmt gerade eine Fassung von „" + produkt + "“ auf.";

  // Another launcher may have taken the version in while this one waited for the lock.
  if (!IstInstalliert(ablage, fassung)) {
    dateien::ErstelleOrdner(ablage.Ort());
    const std::string schritt = "Lädt Fassung " + fassung + " …";
    if (anzeige != nullptr) anzeige->Report({schritt, 0, 0});
    // A folder source's package is read where it lies, not copied into the store first.
    std::optional<aktualisierung::Paketdatei> vorOrt;
    if (!auftrag.Einzeldateien) vorOrt = quelle.OeffneVorOrt(auftrag.Url, IQuelle::HoechstPaket, abbruch);
    // A whole package is checked and unpacked as a step of its own.
    const Installationsschritt entpacken{"Entpackt Fassung " + fassung + " …", 0, 0};
    if (vorOrt) {
      if (anzeige != nullptr) anzeige->Report(entpacken);
      aktualisierung::Ladepaket::RaeumeAuf(ablage);
      if (auto fehler = aktualisierung::VorOrtAufgenommen(*vorOrt, aktualisierung::Ladepaket::Stillstand,
                                                          [&] { return ablage.AufnehmenAsync(*vorOrt, auftrag, abbruch); }))
        return fehler;
    } else {
      aktualisierung::Ladepaket paket(ablage, fassung);
      // A whole package's bytes of the length the server names, from those a former
      // command kept on. File by file, the package holds only the manifest: the
      // files' bytes are the progress, against their total, below.
      std::optional<Bytezaehler> laden;
      std::function<void(std::uint64_t, std::uint64_t)> ladefortschritt;
      if (anzeige != nullptr && !auftrag.Einzeldateien) {
        laden.emplace(schritt, *anzeige, 0);
        ladefortschritt = [&laden](std::uint64_t fertig, std::uint64_t gesamt) {
          laden->Stand(static_cast<std::int64_t>(fertig), static_cast<std::int64_t>(gesamt));
        };
      }
      const aktualisierung::Holergebnis geladen = paket.LadeAsync(quelle, auftrag, abbruch, ladefortschritt);
      if (geladen.Ausgang == aktualisierung::Holausgang::Stillstand)
        return std::string(aktualisierung::Ladepaket::Stillstand);
      // A full disk or a missing right is the user's to mend: named with its cause.
      if (!geladen.Geholt())
        return "Fassung " + fassung + " liess sich nicht laden" + (geladen.Ursache.empty() ? "" : ": " + geladen.Ursache) +
               ".";
      if (anzeige != nullptr && !auftrag.Einzeldateien) anzeige->Report(entpacken);
      std::optional<Bytezaehler> zaehler;
      if (anzeige != nullptr)
        zaehler.emplace(schritt, *anzeige, auftrag.Einzeldateien ? quellwahl_.Gesamtgroesse(paket.Pfad()) : 0);
      aktualisierung::Paketaufnahme::Fortschritt fortschritt;
      if (zaehler) fortschritt = [&zaehler](std::int64_t bytes) { zaehler->Report(bytes); };
      if (auto fehler = ablage.AufnehmenAsync(paket.Pfad(), auftrag, quelle, abbruch, fortschritt, paket.Sha256()))
        return fehler;
    }
  } else {
    // A launcher killed between its intake and its clean-up left the package behind;
    // under the intake lock no other launcher is writing it.
    aktualisierung::Ladepaket::RaeumeAuf(ablage);
  }
  if (umschalten) {
    const Zielentscheid entscheid = Entscheide(ablage, fassung);
    if (entscheid.Aktion == Zielaktion::Wechseln) Umschalten(ablage, entscheid.Stand, fassung);
  }
  return std::nullopt;
}

void Fassungslader::Umschalten(const Ablage& ablage, const StandZeiger& stand, const std::string& fassung) const {
  ablage.Aktivieren(fassung);
  // The icon before the state: a run broken off in between switches again next time
  // and takes the icon over then; once the state names the version, nothing would.
  symbole_.SymbolUebernehmen(ProduktVon(ablage), ablage.Fassungsordner(fassung));
  // Applied to the state on disk under the store's lock: the supervision or a preload
  // of this process may have changed it since the caller read it.
  const StandZeiger neu = Standsperre::Aendere(ablage, [&](const StandZeiger& s) {
    return Fassungswechsel::Umgeschaltet(s, fassung, Zeitpunkt::JetztUtc());
  });
  ablage.Aufraeumen(neu);
  protokoll_.Melde(ProduktVon(ablage) + ": " + stand->Aktiv.value_or("–") + " → " + fassung + " (Probe).");
}

}  // namespace velmar::starter
