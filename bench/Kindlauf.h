// Work measured in a process of its own, so that its peak resident memory is its
// own; the clock runs from the start of the process to its end, for the work done
// in a forked child as for a baseline program.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Testhilfe/Kind.h"

namespace velmar::bench {

struct Kindlauf {
  bool gut = false;       // the work reported success and the process ended normally
  double sekunden = 0;
  double spitzeMiB = 0;   // peak resident memory of the process
  double cpuSekunden = 0; // processor time of the process and the children it waited for

  // The cores it kept busy on average: processor time over wall time.
  double Kerne() const { return sekunden > 0 ? cpuSekunden / sekunden : 0; }
};

inline double SekundenSeit(std::chrono::steady_clock::time_point anfang) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count();
}

// `arbeit` in a forked child; good when it returned true.
inline Kindlauf ImKind(const std::function<bool()>& arbeit) {
  const auto anfang = std::chrono::steady_clock::now();
  try {
    test::Kind kind([&] { return arbeit() ? 0 : 1; });
    const test::Kind::Ende ende = kind.Warte();
    return {ende.code == 0, SekundenSeit(anfang), static_cast<double>(ende.spitzeKiB) / 1024.0, ende.cpuSekunden};
  } catch (const std::runtime_error&) {
    return {};
  }
}

// A program found on PATH, with this process's standard streams and environment, to its
// end; good when it exited with 0.
inline Kindlauf Programmlauf(const std::vector<std::string>& argumente) {
  const auto anfang = std::chrono::steady_clock::now();
  try {
    test::Kind kind(test::Aufruf{.argumente = argumente, .ausgabe = test::Aufruf::Ausgabe::Erben});
    const test::Kind::Ende ende = kind.Warte();
    return {ende.code == 0, SekundenSeit(anfang), static_cast<double>(ende.spitzeKiB) / 1024.0, ende.cpuSekunden};
  } catch (const std::exception&) {
    return {};
  }
}

// A program with its arguments, its output thrown away.
inline Kindlauf Still(const std::vector<std::string>& argumente) {
  std::vector<std::string> sh{"sh", "-c", "\"$@\" >/dev/null", "sh"};
  sh.insert(sh.end(), argumente.begin(), argumente.end());
  return Programmlauf(sh);
}

// The median time of the runs, with the highest peak of them all.
inline Kindlauf Median(std::vector<Kindlauf> laeufe) {
  std::sort(laeufe.begin(), laeufe.end(),
            [](const Kindlauf& a, const Kindlauf& b) { return a.sekunden < b.sekunden; });
  Kindlauf ergebnis = laeufe[laeufe.size() / 2];
  for (const Kindlauf& l : laeufe) ergebnis.spitzeMiB = std::max(ergebnis.spitzeMiB, l.spitzeMiB);
  return ergebnis;
}

}  // namespace velmar::bench
