// One step of an installation's progress, as the progress display shows it.
#pragma once

#include <cstdint>
#include <string>

namespace velmar::starter {

struct Installationsschritt {
  std::string Text;         // what is being done: "Lädt Fassung {fassung} …"
  std::int64_t Fertig = 0;  // bytes done
  std::int64_t Gesamt = 0;  // bytes expected; below 1: no size known, the step is text only

  friend bool operator==(const Installationsschritt&, const Installationsschritt&) = default;
};

}  // namespace velmar::starter
