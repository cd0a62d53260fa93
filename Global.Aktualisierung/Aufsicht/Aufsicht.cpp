#include "Global.Aktualisierung/Aufsicht/Aufsicht.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Global.Aktualisierung/Aufsicht/Fassungswechsel.h"
#include "Global.Aktualisierung/Ablage/Standsperre.h"

namespace velmar::aktualisierung {

Aufsicht::Aufsicht(const Ablage& ablage, Kindprozess& kind, INutzlastZustand& nutzlast, IQuelle& quelle,
                   IStarterProbe* probe, std::optional<std::string> starterSha, std::string name)
    : ablage_(ablage),
      kind_(kind),
      nutzlast_(nutzlast),
      quelle_(quelle),
      probe_(probe),
      starterSha_(std::move(starterSha)),
      name_(std::move(name)) {}

void Aufsicht::Aendere(StandZeiger& s, const std::function<StandZeiger(const StandZeiger&)>& regel) {
  s = Standsperre::Aendere(ablage_, regel);
}

bool Aufsicht::EndeGehoertDemHost() {
  const std::optional<std::int32_t> code = kind_.Exitcode();
  return code && std::find(Endcodes.begin(), Endcodes.end(), *code) != Endcodes.end();
}

void Aufsicht::Starte(Zeitpunkt jetzt) {
  const std::optional<std::filesystem::path> programm = ablage_.Startprogramm(ablage_.LiesStand()->Aktiv);
  if (!programm) {
    meldung_ = "Kein " + name_ + " zum Starten.";
    return;
  }
  // Whether the process came up is not checked here: a failed start shows as a crash next round.
  kind_.Starte(*programm);
  letzterStart_ = jetzt;
  gestartet_ = true;
}

void Aufsicht::AuslaufEnde() {
  if (!auslaufAktiv_) return;
  auslaufAktiv_ = false;
  if (Auslauf) Auslauf(false);
}

void Aufsicht::Anhalten() {
  angehalten_ = true;
  AuslaufEnde();
  kind_.Halte();
  if (probe_ != nullptr) probe_->BeendeKandidat();
}

namespace {

StandZeiger MitProbeSeit(const StandZeiger& s, const std::function<Zeitpunkt(Zeitpunkt)>& seit) {
  if (!s->Probe) return s;
  Stand neu = *s;
  neu.Probe->Seit = seit(neu.Probe->Seit);
  return Stand::Neu(std::move(neu));
}

}  // namespace

Rundenende Aufsicht::RundeAsync(Zeitpunkt jetzt, std::stop_token abbruch) {
  StandZeiger s = ablage_.LiesStand();
  if (angehalten_) return Rundenende::Weiter;

  // Sleep of the machine is no probation time: the probation moves later by the gap.
  if (Schlafschwelle) {
    if (letzteRunde_) {
      const Dauer luecke = jetzt - *letzteRunde_;
      if (luecke > *Schlafschwelle) {
        if (s->Probe) Aendere(s, [&](const StandZeiger& x) { return MitProbeSeit(x, [&](Zeitpunkt t) { return t + luecke; }); });
        if (starterProbeSeit_) starterProbeSeit_ = *starterProbeSeit_ + luecke;
      }
    } else if (s->Probe && s->Probe->Seit < jetzt) {
      Aendere(s, [&](const StandZeiger& x) { return MitProbeSeit(x, [&](Zeitpunkt) { return jetzt; }); });
    }
  }
  letzteRunde_ = jetzt;

  if (!kind_.Laeuft() && !EndeGehoertDemHost()) {
    if (gestartet_) {
      gestartet_ = false;
      if (s->Probe) {
        Aendere(s, Fassungswechsel::Abgestuerzt);
        if (Probezeit.ZuVieleAbstuerze(s->Probe)) {
          RueckfallAsync(s, name_ + " " + std::to_string(Probezeit.Absturzgrenze) + "-mal abgestürzt", jetzt, abbruch);
          return Rundenende::Weiter;
        }
      }
    }
    if (!letzterStart_ || jetzt - *letzterStart_ >= Neustartabstand) Starte(jetzt);
  }

  const bool laeuft = kind_.Laeuft();
  letzteMeldung_ = laeuft ? nutzlast_.ZustandAsync(abbruch) : std::nullopt;
  if (letzteMeldung_ && letzteMeldung_->Beschaeftigt) letzteBeschaeftigung_ = jetzt;
  beschaeftigt_ = letzteMeldung_ ? letzteMeldung_->Beschaeftigt
                                 : laeuft && letzteBeschaeftigung_ && jetzt - *letzteBeschaeftigung_ < Beschaeftigtfrist;

  if (s->Probe) {
    const Probe p = *s->Probe;
    if (letzteMeldung_ && letzteMeldung_->QuelleErreicht == true) produktErreichteDienst_ = true;
    const Probeurteil urteil = Probezeit.Beurteile(s->Probe, hatGemeldet_, letzteMeldung_.has_value(), jetzt);
    if (letzteMeldung_) hatGemeldet_ = true;
    if (urteil == Probeurteil::Stumm) {
      const auto minuten = std::llround(std::chrono::duration<double, std::ratio<60>>(Probezeit.Antwortfrist).count());
      RueckfallAsync(s, name_ + " antwortet nach " + std::to_string(minuten) + " Minuten nicht", jetzt, abbruch);
      return Rundenende::Weiter;
    }
    if (urteil == Probeurteil::Bestanden) {
      // The product says it cannot reach its service: that counts against it only when
      // the launcher reaches the service itself.
      const bool pruefen = letzteMeldung_ && letzteMeldung_->QuelleErreicht.has_value() && !produktErreichteDienst_;
      if (pruefen) starterErreichtDienst_ = quelle_.ZielAsync(ablage_.Vorgaben().Rid, abbruch).Erreicht;
      if (pruefen && starterErreichtDienst_) {
        RueckfallAsync(s, name_ + " erreicht den Dienst nicht (der Starter schon)", jetzt, abbruch);
        return Rundenende::Weiter;
      }
      Aendere(s, Fassungswechsel::Gesund);
      meldung_ = "Fassung " + p.Fassung + " ist gesund.";
      naechsterBericht_ = Zeitpunkt{};
    }
  }

  std::optional<FassungsAuftrag> ziel;
  if (letzteAbfrage_ && jetzt - *letzteAbfrage_ < Abfrageabstand) {
    ziel = wartendesZiel_;
  } else {
    letzteAbfrage_ = jetzt;
    Zielantwort antwort = quelle_.ZielAsync(ablage_.Vorgaben().Rid, abbruch);
    starterErreichtDienst_ = antwort.Erreicht;
    ziel = std::move(antwort.Auftrag);
    if (!ziel) {
      wartendesZiel_.reset();
      AuslaufEnde();
    }
  }

  if (ziel) {
    std::optional<Zeitpunkt> fehlversuch;
    if (const auto f = fehlversuche_.find(ziel->Fassung); f != fehlversuche_.end()) fehlversuch = f->second;
    Zielaktion aktion = Zielaktion::Bleiben;
    Aendere(s, [&](const StandZeiger& x) {
      const Zielentscheid e = Fassungswechsel::Zielwahl(x, ziel->Fassung, beschaeftigt_, fehlversuch, jetzt, Pausendauer);
      aktion = e.Aktion;
      return e.Stand;
    });
    if (aktion == Zielaktion::Warten) {
      if (!wartendesZiel_) wartetSeit_ = jetzt;  // a wait that goes on keeps its start
      wartendesZiel_ = ziel;
      const std::string wartet = "Fassung " + ziel->Fassung + " wartet, bis " + name_ + " nicht mehr beschäftigt ist";
      if (Auslauf && Auslauffrist && jetzt - wartetSeit_ >= *Auslauffrist) {
        Auslauf(true);
        if (!auslaufAktiv_) {
          auslaufAktiv_ = true;
          naechsterBericht_ = Zeitpunkt{};
        }
        meldung_ = wartet + "; " + name_ + " nimmt keine neue Arbeit mehr an.";
      } else {
        meldung_ = wartet + ".";
      }
    } else {
      wartendesZiel_.reset();
      if (aktion == Zielaktion::Wechseln) {
        if (Auslauf) {
          Auslauf(true);
          auslaufAktiv_ = true;
        }
        try {
          WechselnAsync(s, *ziel, jetzt, abbruch);
        } catch (...) {
          AuslaufEnde();
          throw;
        }
        AuslaufEnde();
        s = ablage_.LiesStand();
      } else {
        AuslaufEnde();
      }
    }
  }

  const bool neustart = StarterPruefen(s, jetzt);
  if (!(jetzt < naechsterBericht_)) BerichtAsync(ablage_.LiesStand(), jetzt, abbruch);
  return neustart ? Rundenende::Neustart : Rundenende::Weiter;
}

}  // namespace velmar::aktualisierung
