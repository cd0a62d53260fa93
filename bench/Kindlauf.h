// Work measured in a forked child of its own, so that its peak resident memory is
// its own; the clock runs from fork to exit, as it does for a baseline's whole
// process. For benchmarks on POSIX systems.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <cstdio>
#include <functional>

namespace velmar::bench {

struct Kindlauf {
  bool gut = false;       // the work reported success and the child ended normally
  double sekunden = 0;
  double spitzeMiB = 0;   // peak resident memory of the child
};

inline Kindlauf ImKind(const std::function<bool()>& arbeit) {
  int rohr[2];
  if (pipe(rohr) != 0) return {};
  const auto anfang = std::chrono::steady_clock::now();
  const pid_t kind = fork();
  if (kind == 0) {
    close(rohr[0]);
    bool gut = false;
    try {
      gut = arbeit();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    rusage nutzung{};
    getrusage(RUSAGE_SELF, &nutzung);
    const long ergebnis[2] = {gut ? 1 : 0, nutzung.ru_maxrss};
    const bool geschrieben = write(rohr[1], ergebnis, sizeof ergebnis) == static_cast<ssize_t>(sizeof ergebnis);
    _exit(geschrieben ? 0 : 1);
  }
  close(rohr[1]);
  long ergebnis[2] = {0, 0};
  const bool gelesen = kind > 0 && read(rohr[0], ergebnis, sizeof ergebnis) == static_cast<ssize_t>(sizeof ergebnis);
  close(rohr[0]);
  int status = 0;
  if (kind > 0) waitpid(kind, &status, 0);
  const double sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
  const bool gut = gelesen && ergebnis[0] == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return {gut, sekunden, static_cast<double>(ergebnis[1]) / 1024.0};
}

}  // namespace velmar::bench
