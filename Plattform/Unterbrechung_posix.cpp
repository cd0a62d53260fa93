#include "Plattform/Unterbrechung.h"

#include <pthread.h>
#include <signal.h>

#include "Plattform/Fehler.h"

namespace velmar {

namespace {

sigset_t Unterbrechungssignale() {
  sigset_t signale;
  sigemptyset(&signale);
  sigaddset(&signale, SIGINT);
  sigaddset(&signale, SIGTERM);
  // A logout hangs the terminal up; the supervised product then ends cleanly too.
  sigaddset(&signale, SIGHUP);
  return signale;
}

}  // namespace

Unterbrechung::Unterbrechung(std::stop_source quelle) : quelle_(std::move(quelle)) {
  const sigset_t signale = Unterbrechungssignale();
  if (const int fehler = pthread_sigmask(SIG_BLOCK, &signale, nullptr); fehler != 0)
    WirfSystemfehler(fehler, "pthread_sigmask");
  waechter_ = std::thread([this] { Warte(); });
}

Unterbrechung::~Unterbrechung() {
  ende_.store(true);
  // Wake the waiting thread with one of its own signals, aimed at it alone; the
  // flag tells it that this one is not an interrupt.
  pthread_kill(waechter_.native_handle(), SIGHUP);
  waechter_.join();
}

void Unterbrechung::Warte() {
  const sigset_t signale = Unterbrechungssignale();
  for (;;) {
    int signal = 0;
    // sigwait fails only for an invalid set; spinning on it would help no one.
    if (sigwait(&signale, &signal) != 0) return;
    if (ende_.load()) return;
    quelle_.request_stop();
  }
}

}  // namespace velmar
