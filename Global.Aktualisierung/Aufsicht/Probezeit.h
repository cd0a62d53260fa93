// The probation rules of a freshly switched version.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::aktualisierung {

enum class Probeurteil {
  Offen = 0,      // probation goes on
  Bestanden = 1,  // probation passed
  Stumm = 2,      // no report at all within Antwortfrist
};

struct Probezeit {
  // How long a switched version stays on probation before it can be declared healthy.
  velmar::Dauer Dauer = std::chrono::minutes(10);
  // How long it may stay without any report before it counts as not answering.
  velmar::Dauer Antwortfrist = std::chrono::minutes(3);
  // The crash count at which it is rolled back.
  std::int32_t Absturzgrenze = 3;

  friend bool operator==(const Probezeit&, const Probezeit&) = default;

  // The verdict on a probation (which must be present). `frueherGemeldet`: the product
  // reported at least once since the probation began, before this round; `jetztGemeldet`:
  // a report arrived in this round. Passing needs a report in a round after Dauer has run
  // out; a version that reported once is never Stumm.
  Probeurteil Beurteile(const std::optional<Probe>& probe, bool frueherGemeldet, bool jetztGemeldet,
                        Zeitpunkt jetzt) const;

  // True when a probation is present and has counted Absturzgrenze crashes or more.
  bool ZuVieleAbstuerze(const std::optional<Probe>& probe) const noexcept;
};

}  // namespace velmar::aktualisierung
