/*
 * Keeps a running byte total and passes each change to the display as a step.
 */
#include "Starter/Anzeige/Bytezaehler.h"

#include <algorithm>
#include <utility>

namespace velmar::starter {

Bytezaehler::Bytezaehler(std::string text, IStarteranzeige& anzeige, std::int64_t erwartet)
    : text_(std::move(text)), anzeige_(anzeige), erwartet_(erwartet) {}

void Bytezaehler::Report(std::int64_t bytes) {
  // fetch_add returns the total before the addition, so this call's bytes are added once more.
  const std::int64_t neu = summe_.fetch_add(bytes) + bytes;
  anzeige_.Report({text_, neu, std::max(erwartet_, summe_.load())});
}

void Bytezaehler::Stand(std::int64_t fertig, std::int64_t gesamt) {
  summe_.store(fertig);
  anzeige_.Report({text_, fertig, std::max(erwartet_, gesamt)});
}

}  // namespace velmar::starter
