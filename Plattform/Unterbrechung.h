// Cancellation by the console's interrupt: the interrupt never ends the process,
// it only signals the process's cancellation source.
#pragma once

#include <atomic>
#include <stop_token>
#include <thread>

namespace velmar {

class Unterbrechung {
 public:
  // POSIX: blocks SIGINT, SIGTERM and SIGHUP in the calling thread and waits for them
  // on a thread of its own, so no signal handler runs at all. Threads created later
  // inherit the blocked mask, so make this object in `main` before any other thread
  // exists; a thread created earlier could still be ended by the signal.
  explicit Unterbrechung(std::stop_source quelle);
  // Stops the waiting thread. The signals stay blocked in the calling thread, so an
  // interrupt that arrives while the process winds down cannot end it either.
  ~Unterbrechung();

  Unterbrechung(const Unterbrechung&) = delete;
  Unterbrechung& operator=(const Unterbrechung&) = delete;

 private:
  void Warte();

  std::stop_source quelle_;
  std::atomic<bool> ende_{false};
  std::thread waechter_;
};

}  // namespace velmar
