// The settings of a supervisor, fixed when it is made: the rules and the pace of
// its rounds. The defaults are the product's; a host gives its own where it differs
// (the start command restarts faster), and tests shorten them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Global.Aktualisierung/Aufsicht/Probezeit.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::aktualisierung {

struct Aufsichtsvorgaben {
  aktualisierung::Probezeit Probezeit{};
  Dauer Neustartabstand = std::chrono::seconds(30);    // between two starts of the product
  Dauer Abfrageabstand = std::chrono::seconds(60);     // between two target queries
  Dauer Berichtsabstand = std::chrono::minutes(5);     // after an accepted report
  Dauer Beschaeftigtfrist = std::chrono::minutes(15);  // a busy answer counts this long without answers
  Dauer Pausendauer = std::chrono::minutes(30);        // after a failed switch to a version
  std::optional<Dauer> Auslauffrist{};    // a pending switch waits this long before draining
  std::optional<Dauer> Schlafschwelle{};  // a larger gap between rounds is sleep, not probation
  std::function<void(bool)> Auslauf{};    // drain signal: true = take no new work
  // Exit codes that end the product as the host's business: a round that finds the
  // product ended with one of them neither counts a crash nor restarts it, so the host
  // (which reads Kindprozess::Exitcode) sees the end. The start command gives 0 and 75
  // (closed by the user, restart requested). Empty: every end is restarted.
  std::vector<std::int32_t> Endcodes{};
};

}  // namespace velmar::aktualisierung
