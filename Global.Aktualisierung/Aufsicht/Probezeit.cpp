/*
 * Judges a switched version from the age of its probation, its reports and its crash count,
 * keeping no state between rounds.
 */
#include "Global.Aktualisierung/Aufsicht/Probezeit.h"

#include "Plattform/Fehler.h"

namespace velmar::aktualisierung {

Probeurteil Probezeit::Beurteile(const std::optional<Probe>& probe, bool frueherGemeldet, bool jetztGemeldet,
                                 Zeitpunkt jetzt) const {
  if (!probe) WirfArgument("probe");
  const velmar::Dauer alter = jetzt - probe->Seit;
  // With the defaults, silence up to minute 3 gives Stumm; a first report in that very round gives
  // Offen.
  if (!frueherGemeldet && !jetztGemeldet && alter >= Antwortfrist) return Probeurteil::Stumm;
  if (jetztGemeldet && alter >= Dauer) return Probeurteil::Bestanden;
  return Probeurteil::Offen;
}

bool Probezeit::ZuVieleAbstuerze(const std::optional<Probe>& probe) const noexcept {
  return probe && probe->Abstuerze >= Absturzgrenze;
}

}  // namespace velmar::aktualisierung
