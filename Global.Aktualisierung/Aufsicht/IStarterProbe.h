// The control of a launcher candidate: a newer launcher program run on probation
// beside the running one. The supervisor only uses it; its host provides one (the
// start command provides none, so its self-check stays idle).
#pragma once

#include <filesystem>
#include <optional>

#include "Plattform/Zeitpunkt.h"

namespace velmar::aktualisierung {

// A candidate's heartbeat ("zeit", "dienst" in the JSON form of the update records).
struct Herzschlag {
  Zeitpunkt Zeit;       // when it was written
  bool Dienst = false;  // the candidate is up and serves

  friend bool operator==(const Herzschlag&, const Herzschlag&) = default;
};

class IStarterProbe {
 public:
  virtual ~IStarterProbe() = default;
  virtual bool KandidatLaeuft() = 0;
  // Starts that launcher program as the candidate, next to the running launcher.
  virtual void StarteKandidat(const std::filesystem::path& programm) = 0;
  virtual void BeendeKandidat() = 0;
  virtual std::optional<Herzschlag> LetzterHerzschlag() = 0;

 protected:
  IStarterProbe() = default;
  IStarterProbe(const IStarterProbe&) = default;
  IStarterProbe& operator=(const IStarterProbe&) = default;
};

}  // namespace velmar::aktualisierung
