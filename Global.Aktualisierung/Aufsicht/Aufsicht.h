// The supervisor of one product while its active version runs. The host calls
// RundeAsync again and again with the current instant (the start command once per
// second); a round restarts the product when it has gone, counts its crashes while
// it is on probation, judges the probation and rolls a sick version back, asks the
// update source which version to run and switches to it when the rules allow and the
// product is not busy, checks for a newer launcher, and sends a status report when
// one is due. Every change of the switch state goes to "stand.json" at once, under
// the store's Standsperre, so that a preload in the same process loses nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Paketvertrag/FassungsAuftrag.h"
#include "Global.Aktualisierung/Aufsicht/INutzlastZustand.h"
#include "Global.Aktualisierung/Quellen/IQuelle.h"
#include "Global.Aktualisierung/Aufsicht/IStarterProbe.h"
#include "Global.Aktualisierung/Aufsicht/Kindprozess.h"
#include "Global.Aktualisierung/Aufsicht/Aufsichtsvorgaben.h"
#include "Global.Aktualisierung/Aufsicht/Probezeit.h"
#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Global.Aktualisierung/Quellen/Starterbericht.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::aktualisierung {

enum class Rundenende {
  Weiter = 0,    // go on with rounds
  Neustart = 1,  // the launcher handed over to a new launcher program; the host lets it take over
};

class Aufsicht {
 public:
  // The collaborators must outlive the supervisor. `probe` and `starterSha` (the
  // running launcher's SHA-256, 64 lower-case hex digits) are optional; the
  // launcher self-check works only with both.
  Aufsicht(const Ablage& ablage, Kindprozess& kind, INutzlastZustand& nutzlast, IQuelle& quelle,
           IStarterProbe* probe, std::optional<std::string> starterSha, std::string name,
           Aufsichtsvorgaben vorgaben = {});
  Aufsicht(const Aufsicht&) = delete;
  Aufsicht& operator=(const Aufsicht&) = delete;

  const Aufsichtsvorgaben& Vorgaben() const noexcept { return vorgaben_; }

  // One round (see above). The host awaits each round before the next. Errors of the
  // store, the sources and the payload source end the round and reach the host; what
  // the round had still to write (a crash on probation, a passed probation) is
  // written by the next one.
  Rundenende RundeAsync(Zeitpunkt jetzt, std::stop_token abbruch);
  // Starts the active version now; without a program: Meldung "Kein {name} zum Starten.".
  void Starte(Zeitpunkt jetzt);
  // Withdraws the drain signal when it was given.
  void AuslaufEnde();
  // Stops the supervisor for good: later rounds do nothing. Stops the product and a
  // launcher candidate. The host calls it when its run ends, whatever the reason.
  void Anhalten();

  // The last status message; absent until there is one.
  const std::optional<std::string>& Meldung() const noexcept { return meldung_; }
  // The product log's last 40 entries, taken at the last rollback.
  const std::optional<std::string>& Protokollauszug() const noexcept { return protokollauszug_; }

  // ---- The heavier steps of a round (Aufsicht_Wechsel.cpp) ----

  // Fetches the target into the store when needed, stops the product, activates the
  // target, puts it on probation and starts it again. A failed fetch or intake leaves
  // the product running and pauses that version for Pausendauer.
  void WechselnAsync(const StandZeiger& s, const FassungsAuftrag& ziel, Zeitpunkt jetzt, std::stop_token abbruch);
  // Stops the sick active version and falls back to the previous one, which blocks the
  // sick one; without a usable fallback the sick one goes on without probation. Then
  // restarts the product and sends the report.
  void RueckfallAsync(const StandZeiger& s, const std::string& grund, Zeitpunkt jetzt, std::stop_token abbruch);
  // Activates an installed version; false, with a Meldung, on input/output or access trouble.
  bool TryAktivieren(const std::string& fassung);
  // The launcher self-check; true when the launcher has handed over to a new launcher program.
  bool StarterPruefen(const StandZeiger& s, Zeitpunkt jetzt);
  // Builds the report and offers it to the source; the next one is due Berichtsabstand
  // later when the source accepted it, 30 seconds later when not.
  void BerichtAsync(const StandZeiger& s, Zeitpunkt jetzt, std::stop_token abbruch);
  // The report the supervisor would send now for the state.
  Starterbericht Bericht(const StandZeiger& s);
  // The SHA-256 of the file's bytes as 64 lower-case hexadecimal digits.
  static std::string Sha(const std::filesystem::path& datei);

 private:
  // ---- The phases of a round, in their order ----

  // Sleep of the machine is no probation time: the probation moves later by the gap.
  void SchlafAusgleichen(StandZeiger& s, Zeitpunkt jetzt);
  // The product gone: a crash on probation is counted (and too many roll back: true),
  // and it is started again once Neustartabstand has passed.
  bool EndeBeachten(StandZeiger& s, Zeitpunkt jetzt, std::stop_token abbruch);
  // The product's own report while it runs, and whether it counts as busy.
  void NutzlastErfragen(Zeitpunkt jetzt, std::stop_token abbruch);
  // The verdict on a probation; true when it rolled back.
  bool ProbeBeurteilen(StandZeiger& s, Zeitpunkt jetzt, std::stop_token abbruch);
  // The target of this round: asked from the source at most once per Abfrageabstand.
  std::optional<FassungsAuftrag> ZielErfragen(Zeitpunkt jetzt, std::stop_token abbruch);
  // Waits for an idle product, switches, or stays, as the switch rules say.
  void ZielVerfolgen(StandZeiger& s, const FassungsAuftrag& ziel, Zeitpunkt jetzt, std::stop_token abbruch);
  // True when the product has ended with one of the Endcodes.
  bool EndeGehoertDemHost();
  // Applies the rule to the state on disk under the store's lock; s becomes the result.
  void Aendere(StandZeiger& s, const std::function<StandZeiger(const StandZeiger&)>& regel);

  const Ablage& ablage_;
  Kindprozess& kind_;
  INutzlastZustand& nutzlast_;
  IQuelle& quelle_;
  IStarterProbe* probe_;
  const std::optional<std::string> starterSha_;
  const std::string name_;
  const Aufsichtsvorgaben vorgaben_;

  std::optional<std::string> meldung_;
  std::optional<std::string> protokollauszug_;
  std::map<std::string, Zeitpunkt> fehlversuche_;
  std::optional<FassungsAuftrag> wartendesZiel_;
  Zeitpunkt wartetSeit_{};
  std::optional<NutzlastMeldung> letzteMeldung_;
  std::optional<Zeitpunkt> letzteRunde_;
  std::optional<Zeitpunkt> letzterStart_;
  std::optional<Zeitpunkt> letzteAbfrage_;
  Zeitpunkt naechsterBericht_{};
  std::optional<Zeitpunkt> letzteBeschaeftigung_;
  std::optional<Zeitpunkt> starterProbeSeit_;
  std::string starterKandidat_;
  bool gestartet_ = false;
  bool angehalten_ = false;
  bool auslaufAktiv_ = false;
  bool hatGemeldet_ = false;
  bool produktErreichteDienst_ = false;
  bool starterErreichtDienst_ = false;
  bool beschaeftigt_ = false;
};

}  // namespace velmar::aktualisierung
