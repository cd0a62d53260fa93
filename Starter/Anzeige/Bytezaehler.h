// Turns the byte counts of a download or intake into progress steps of a display:
// counts added piece by piece (from several threads at once: the running total
// changes only by an atomic addition), or the state of one download.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "Starter/Anzeige/IStarteranzeige.h"

namespace velmar::starter {

class Bytezaehler {
 public:
  // `erwartet`: the bytes expected in all, 0 when no total is known.
  Bytezaehler(std::string text, IStarteranzeige& anzeige, std::int64_t erwartet);

  // Adds the bytes and reports the step with the new total done, of the larger of
  // the expected total and the total after the addition.
  void Report(std::int64_t bytes);
  // A download's bytes so far of its whole length (0 while unknown): reports the
  // step with them, the whole length at least the expected total.
  void Stand(std::int64_t fertig, std::int64_t gesamt);
  std::int64_t Summe() const noexcept { return summe_.load(); }

 private:
  const std::string text_;
  IStarteranzeige& anzeige_;
  const std::int64_t erwartet_;
  std::atomic<std::int64_t> summe_{0};
};

}  // namespace velmar::starter
