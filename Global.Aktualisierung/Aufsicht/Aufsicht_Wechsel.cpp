#include <algorithm>
#include <utility>

#include "Global.Aktualisierung/Aufsicht/Aufsicht.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Global.Aktualisierung/Ablage/Ladepaket.h"
#include "Global.Aktualisierung/Aufsicht/Fassungswechsel.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Fehlermeldung.h"
#include "Plattform/Pfadtext.h"

namespace velmar::aktualisierung {

namespace {

bool Enthaelt(const std::vector<std::string>& liste, const std::string& text) {
  return std::find(liste.begin(), liste.end(), text) != liste.end();
}

// A heartbeat counts only this long.
constexpr Dauer kHerzschlagfrist = std::chrono::seconds(30);
// The next report after one the source refused.
constexpr Dauer kBerichtNachAblehnung = std::chrono::seconds(30);

}  // namespace

void Aufsicht::WechselnAsync(const StandZeiger& s, const FassungsAuftrag& ziel, Zeitpunkt jetzt,
                             std::stop_token abbruch) {
  const std::string& f = ziel.Fassung;
  if (!Enthaelt(ablage_.Installiert(), f)) {
    Fehlermeldung fehler;
    // A folder source's package is read where it lies, not copied into the store first.
    std::optional<Paketdatei> vorOrt;
    if (!ziel.Einzeldateien) vorOrt = quelle_.OeffneVorOrt(ziel.Url, IQuelle::HoechstPaket, abbruch);
    if (vorOrt) {
      fehler = VorOrtAufgenommen(*vorOrt, Ladepaket::Stillstand,
                                 [&] { return ablage_.AufnehmenAsync(*vorOrt, ziel, abbruch); });
    } else {
      Ladepaket paket(ablage_, f);
      const Holergebnis geladen = paket.LadeAsync(quelle_, ziel, abbruch);
      if (geladen.Geholt())
        fehler = ablage_.AufnehmenAsync(paket.Pfad(), ziel, quelle_, abbruch, {}, paket.Sha256());
      else if (geladen.Ausgang == Holausgang::Stillstand)
        fehler = std::string(Ladepaket::Stillstand);
      else
        fehler = "Paket " + f + " liess sich nicht laden.";
    }
    if (fehler) {
      // The product keeps running on its version; this one pauses.
      fehlversuche_[f] = jetzt;
      meldung_ = std::move(fehler).Text();
      naechsterBericht_ = Zeitpunkt{};
      return;
    }
  }

  kind_.Halte();
  gestartet_ = false;
  try {
    ablage_.Aktivieren(f);
  } catch (const Fehler& e) {
    if (!e.IstEinAusgabeOderZugriff()) throw;
    fehlversuche_[f] = jetzt;
    meldung_ = "Umschalten auf " + f + " misslang: " + e.what();
    if (s->Aktiv && Enthaelt(ablage_.Installiert(), *s->Aktiv)) TryAktivieren(*s->Aktiv);
    Starte(jetzt);
    naechsterBericht_ = Zeitpunkt{};
    return;
  }

  StandZeiger neu = s;
  Aendere(neu, [&](const StandZeiger& x) { return Fassungswechsel::Umgeschaltet(x, f, jetzt); });
  ablage_.Aufraeumen(neu);
  hatGemeldet_ = false;
  produktErreichteDienst_ = false;
  starterErreichtDienst_ = false;
  meldung_ = "Umgeschaltet von " + s->Aktiv.value_or("–") + " auf " + f + ", Probe läuft.";
  protokollauszug_.reset();
  naechsterBericht_ = Zeitpunkt{};
  Starte(jetzt);
}

void Aufsicht::RueckfallAsync(const StandZeiger& s, const std::string& grund, Zeitpunkt jetzt,
                              std::stop_token abbruch) {
  const std::string alt = s->Aktiv.value_or("–");
  protokollauszug_ = kind_.Protokoll(40);
  kind_.Halte();
  gestartet_ = false;

  StandZeiger neu = s;
  if (s->Vorher && Enthaelt(ablage_.Installiert(), *s->Vorher) && TryAktivieren(*s->Vorher)) {
    Aendere(neu, Fassungswechsel::Zurueckgefallen);
    meldung_ = "Rückfall von " + alt + " auf " + *s->Vorher + ": " + grund + ".";
  } else {
    Aendere(neu, Fassungswechsel::Gesund);
    meldung_ = "Fassung " + alt + " ist krank (" + grund + "), aber keine vorige Fassung liegt bereit.";
  }
  naechsterBericht_ = Zeitpunkt{};
  Starte(jetzt);
  BerichtAsync(neu, jetzt, std::move(abbruch));
}

bool Aufsicht::TryAktivieren(const std::string& fassung) {
  try {
    ablage_.Aktivieren(fassung);
    return true;
  } catch (const Fehler& e) {
    if (!e.IstEinAusgabeOderZugriff()) throw;
    meldung_ = "Fassung " + fassung + " liess sich nicht aktivieren: " + e.what();
    return false;
  }
}

bool Aufsicht::StarterPruefen(const StandZeiger& s, Zeitpunkt jetzt) {
  const std::optional<std::string>& starter = ablage_.Vorgaben().Starter;
  if (probe_ == nullptr || !starterSha_ || !starter || !s->Aktiv || s->Probe) return false;
  const std::filesystem::path kandidat = ablage_.Fassungsordner(*s->Aktiv) / dateien::Pfad(ablage_.Datei(*starter));

  if (starterProbeSeit_) {
    if (probe_->KandidatLaeuft()) {
      if (jetzt - *starterProbeSeit_ < vorgaben_.Probezeit.Dauer) return false;
      const std::optional<Herzschlag> schlag = probe_->LetzterHerzschlag();
      if (!schlag || jetzt - schlag->Zeit > kHerzschlagfrist || !schlag->Dienst || beschaeftigt_) return false;
      // Hand over: the candidate becomes the launcher program in the store root.
      probe_->BeendeKandidat();
      kind_.Halte();
      gestartet_ = false;
      Ersetze(kandidat, ablage_.Programm(*starter));
      angehalten_ = true;
      return true;
    }
    StandZeiger neu = s;
    Aendere(neu, [&](const StandZeiger& x) { return Fassungswechsel::MitSperre(x, "waechter:" + starterKandidat_); });
    meldung_ = "Neuer Starter aus " + *s->Aktiv + " hat die Probe nicht bestanden; der alte bleibt.";
    starterProbeSeit_.reset();
    naechsterBericht_ = Zeitpunkt{};
    return false;
  }

  if (!dateien::IstDatei(kandidat)) return false;
  const std::string sha = Sha(kandidat);
  if (sha == *starterSha_ || Enthaelt(s->Gesperrt, "waechter:" + sha)) return false;
  probe_->StarteKandidat(kandidat);
  starterProbeSeit_ = jetzt;
  starterKandidat_ = sha;
  meldung_ = "Neuer Starter aus " + *s->Aktiv + " auf Probe.";
  naechsterBericht_ = Zeitpunkt{};
  return false;
}

Starterbericht Aufsicht::Bericht(const StandZeiger& s) {
  Starterbericht b;
  b.Rid = ablage_.Vorgaben().Rid;
  b.Aktiv = s->Aktiv;
  b.Vorher = s->Vorher;
  if (s->Probe) b.Probe = s->Probe->Fassung;
  b.Gesund = s->Aktiv && !s->Probe && kind_.Laeuft();
  b.Installiert = ablage_.Installiert();
  b.Gesperrt = s->Gesperrt;
  if (starterSha_) b.Starter = starterSha_->substr(0, 12);
  b.Meldung = meldung_;
  b.Protokoll = protokollauszug_;
  return b;
}

void Aufsicht::BerichtAsync(const StandZeiger& s, Zeitpunkt jetzt, std::stop_token abbruch) {
  const bool angenommen = quelle_.BerichtAsync(Bericht(s), std::move(abbruch));
  starterErreichtDienst_ = angenommen;
  naechsterBericht_ = jetzt + (angenommen ? vorgaben_.Berichtsabstand : kBerichtNachAblehnung);
}

std::string Aufsicht::Sha(const std::filesystem::path& datei) { return ShaAsync(datei, {}); }

}  // namespace velmar::aktualisierung
