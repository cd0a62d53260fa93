// Serialises every read-modify-write of one store's "stand.json" among the threads
// of this process: the preload of a start command and the supervision of the
// running product both change the state, and neither may overwrite the other's
// change. Stores with the same root folder share one lock.
#pragma once

#include <functional>
#include <mutex>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Stand.h"

namespace velmar::aktualisierung {

class Standsperre {
 public:
  // Takes the store's lock; waits while another thread of the process holds it.
  // Not reentrant: a thread holding it must not take it again.
  explicit Standsperre(const Ablage& ablage);
  Standsperre(const Standsperre&) = delete;
  Standsperre& operator=(const Standsperre&) = delete;

  // Under the lock: reads the state, applies the rule, writes the result when the rule
  // returned a new state. Returns the state now in force. Errors of reading the rule's
  // input never arise (a bad file reads as the empty state); errors of writing reach
  // the caller, with the old state left in place.
  using Regel = std::function<StandZeiger(const StandZeiger&)>;
  static StandZeiger Aendere(const Ablage& ablage, const Regel& regel);

 private:
  std::unique_lock<std::mutex> halt_;
};

}  // namespace velmar::aktualisierung
