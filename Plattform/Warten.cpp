/*
 * Waits on a mutex and condition variable private to the call, so only the timeout or the stop
 * token ends it.
 */
#include "Plattform/Warten.h"

#include <condition_variable>
#include <mutex>

namespace velmar {

bool Warte(std::chrono::nanoseconds pause, std::stop_token abbruch) {
  std::mutex sperre;
  std::condition_variable_any signal;
  std::unique_lock halt(sperre);
  signal.wait_for(halt, abbruch, pause, [] { return false; });
  return !abbruch.stop_requested();
}

}  // namespace velmar
