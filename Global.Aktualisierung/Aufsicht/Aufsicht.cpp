#include "Global.Aktualisierung/Aufsicht/Aufsicht.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Global.Aktualisierung/Aufsicht/Fassungswechsel.h"
#include "Global.Aktualisierung/Ablage/Standsperre.h"

namespace velmar::aktualisierung {

Aufsicht::Aufsicht(const Ablage& ablage, Kindprozess& kind, INutzlastZustand& nutzlast, IQuelle& quelle,
                   IStarterProbe* probe, std::optional<std::string> starterSha, std::string name,
                   Aufsichtsvorgaben vorgaben)
    : ablage_(ablage),
      kind_(kind),
      nutzlast_(nutzlast),
      quelle_(quelle),
      probe_(probe),
      starterSha_(std::move(starterSha)),
      name_(std::move(name)),
      vorgaben_(std::move(vorgaben)) {}

void Aufsicht::Aendere(StandZeiger& s, const std::function<StandZeiger(const StandZeiger&)>& regel) {
  s = Standsperre::Aendere(ablage_, regel);
}

bool Aufsicht::EndeGehoertDemHost() {
  const std::optional<std::int32_t> code = kind_.Exitcode();
  return code && std::find(vorgaben_.Endcodes.begin(), vorgaben_.Endcodes.end(), *code) != vorgaben_.Endcodes.end();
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
  if (vorgaben_.Auslauf) vorgaben_.Auslauf(false);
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
  SchlafAusgleichen(s, jetzt);
  letzteRunde_ = jetzt;
  // A rollback ends the round early: it has sent its own report.
  if (EndeBeachten(s, jetzt, abbruch)) return Rundenende::Weiter;
  NutzlastErfragen(jetzt, abbruch);
  if (ProbeBeurteilen(s, jetzt, abbruch)) return Rundenende::Weiter;
  if (const std::optional<FassungsAuftrag> ziel = ZielErfragen(jetzt, abbruch)) ZielVerfolgen(s, *ziel, jetzt, abbruch);
  const bool neustart = StarterPruefen(s, jetzt);
  if (!(jetzt < naechsterBericht_)) BerichtAsync(ablage_.LiesStand(), jetzt, abbruch);
  return neustart ? Rundenende::Neustart : Rundenende::Weiter;
}

void Aufsicht::SchlafAusgleichen(StandZeiger& s, Zeitpunkt jetzt) {
  if (!vorgaben_.Schlafschwelle) return;
  if (letzteRunde_) {
    const Dauer luecke = jetzt - *letzteRunde_;
    if (luecke <= *vorgaben_.Schlafschwelle) return;
    if (s->Probe) Aendere(s, [&](const StandZeiger& x) { return MitProbeSeit(x, [&](Zeitpunkt t) { return t + luecke; }); });
    if (starterProbeSeit_) starterProbeSeit_ = *starterProbeSeit_ + luecke;
  } else if (s->Probe && s->Probe->Seit < jetzt) {
    Aendere(s, [&](const StandZeiger& x) { return MitProbeSeit(x, [&](Zeitpunkt) { return jetzt; }); });
  }
}

bool Aufsicht::EndeBeachten(StandZeiger& s, Zeitpunkt jetzt, std::stop_token abbruch) {
  if (kind_.Laeuft() || EndeGehoertDemHost()) return false;
  if (gestartet_ && s->Probe) {
    // Seen only once the state holds the crash: a write that fails is done again next round.
    Aendere(s, Fassungswechsel::Abgestuerzt);
    gestartet_ = false;
    if (vorgaben_.Probezeit.ZuVieleAbstuerze(s->Probe)) {
      RueckfallAsync(s, name_ + " " + std::to_string(vorgaben_.Probezeit.Absturzgrenze) + "-mal abgestürzt", jetzt,
                     abbruch);
      return true;
    }
  }
  gestartet_ = false;
  if (!letzterStart_ || jetzt - *letzterStart_ >= vorgaben_.Neustartabstand) Starte(jetzt);
  return false;
}

void Aufsicht::NutzlastErfragen(Zeitpunkt jetzt, std::stop_token abbruch) {
  const bool laeuft = kind_.Laeuft();
  letzteMeldung_ = laeuft ? nutzlast_.ZustandAsync(abbruch) : std::nullopt;
  if (letzteMeldung_ && letzteMeldung_->Beschaeftigt) letzteBeschaeftigung_ = jetzt;
  beschaeftigt_ = letzteMeldung_ ? letzteMeldung_->Beschaeftigt
                                 : laeuft && letzteBeschaeftigung_ &&
                                       jetzt - *letzteBeschaeftigung_ < vorgaben_.Beschaeftigtfrist;
}

bool Aufsicht::ProbeBeurteilen(StandZeiger& s, Zeitpunkt jetzt, std::stop_token abbruch) {
  if (!s->Probe) return false;
  const Probe p = *s->Probe;
  const aktualisierung::Probezeit& regeln = vorgaben_.Probezeit;
  if (letzteMeldung_ && letzteMeldung_->QuelleErreicht == true) produktErreichteDienst_ = true;
  const Probeurteil urteil = regeln.Beurteile(s->Probe, hatGemeldet_, letzteMeldung_.has_value(), jetzt);
  if (letzteMeldung_) hatGemeldet_ = true;
  if (urteil == Probeurteil::Stumm) {
    const auto minuten = std::llround(std::chrono::duration<double, std::ratio<60>>(regeln.Antwortfrist).count());
    RueckfallAsync(s, name_ + " antwortet nach " + std::to_string(minuten) + " Minuten nicht", jetzt, abbruch);
    return true;
  }
  if (urteil != Probeurteil::Bestanden) return false;
  // The product says it cannot reach its service: that counts against it only when
  // the launcher reaches the service itself.
  const bool pruefen = letzteMeldung_ && letzteMeldung_->QuelleErreicht.has_value() && !produktErreichteDienst_;
  if (pruefen) starterErreichtDienst_ = quelle_.ZielAsync(ablage_.Vorgaben().Rid, abbruch).Erreicht;
  if (pruefen && starterErreichtDienst_) {
    RueckfallAsync(s, name_ + " erreicht den Dienst nicht (der Starter schon)", jetzt, abbruch);
    return true;
  }
  Aendere(s, Fassungswechsel::Gesund);
  meldung_ = "Fassung " + p.Fassung + " ist gesund.";
  naechsterBericht_ = Zeitpunkt{};
  return false;
}

std::optional<FassungsAuftrag> Aufsicht::ZielErfragen(Zeitpunkt jetzt, std::stop_token abbruch) {
  if (letzteAbfrage_ && jetzt - *letzteAbfrage_ < vorgaben_.Abfrageabstand) return wartendesZiel_;
  letzteAbfrage_ = jetzt;
  Zielantwort antwort = quelle_.ZielAsync(ablage_.Vorgaben().Rid, abbruch);
  starterErreichtDienst_ = antwort.Erreicht;
  if (!antwort.Auftrag) {
    wartendesZiel_.reset();
    AuslaufEnde();
  }
  return std::move(antwort.Auftrag);
}

void Aufsicht::ZielVerfolgen(StandZeiger& s, const FassungsAuftrag& ziel, Zeitpunkt jetzt, std::stop_token abbruch) {
  std::optional<Zeitpunkt> fehlversuch;
  if (const auto f = fehlversuche_.find(ziel.Fassung); f != fehlversuche_.end()) fehlversuch = f->second;
  Zielaktion aktion = Zielaktion::Bleiben;
  Aendere(s, [&](const StandZeiger& x) {
    const Zielentscheid e =
        Fassungswechsel::Zielwahl(x, ziel.Fassung, beschaeftigt_, fehlversuch, jetzt, vorgaben_.Pausendauer);
    aktion = e.Aktion;
    return e.Stand;
  });
  if (aktion == Zielaktion::Warten) {
    if (!wartendesZiel_) wartetSeit_ = jetzt;  // a wait that goes on keeps its start
    wartendesZiel_ = ziel;
    const std::string wartet = "Fassung " + ziel.Fassung + " wartet, bis " + name_ + " nicht mehr beschäftigt ist";
    if (vorgaben_.Auslauf && vorgaben_.Auslauffrist && jetzt - wartetSeit_ >= *vorgaben_.Auslauffrist) {
      vorgaben_.Auslauf(true);
      if (!auslaufAktiv_) {
        auslaufAktiv_ = true;
        naechsterBericht_ = Zeitpunkt{};
      }
      meldung_ = wartet + "; " + name_ + " nimmt keine neue Arbeit mehr an.";
    } else {
      meldung_ = wartet + ".";
    }
    return;
  }
  wartendesZiel_.reset();
  if (aktion != Zielaktion::Wechseln) {
    AuslaufEnde();
    return;
  }
  if (vorgaben_.Auslauf) {
    vorgaben_.Auslauf(true);
    auslaufAktiv_ = true;
  }
  try {
    WechselnAsync(s, ziel, jetzt, abbruch);
  } catch (...) {
    AuslaufEnde();
    throw;
  }
  AuslaufEnde();
  s = ablage_.LiesStand();
}

}  // namespace velmar::aktualisierung
