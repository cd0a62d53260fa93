// What a supervised product says about itself when it says nothing: busy for as
// long as its process runs. The supervisor therefore never switches versions under
// a running product; the start command switches only before a start.
#pragma once

#include "Global.Aktualisierung/Aufsicht/INutzlastZustand.h"
#include "Global.Aktualisierung/Aufsicht/Kindprozess.h"

namespace velmar::starter {

class BeschaeftigtSolangeLaeuft : public aktualisierung::INutzlastZustand {
 public:
  explicit BeschaeftigtSolangeLaeuft(aktualisierung::Kindprozess& kind) : kind_(kind) {}

  std::optional<aktualisierung::NutzlastMeldung> ZustandAsync(std::stop_token) override {
    if (!kind_.Laeuft()) return std::nullopt;
    return aktualisierung::NutzlastMeldung{.QuelleErreicht = std::nullopt, .Beschaeftigt = true};
  }

 private:
  aktualisierung::Kindprozess& kind_;
};

}  // namespace velmar::starter
