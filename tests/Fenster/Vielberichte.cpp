/*
 * Feeds one shared byte counter from several threads, one byte per report.
 */
#include "Vielberichte.h"

#include <thread>
#include <vector>

#include "Starter/Anzeige/Bytezaehler.h"

namespace velmar::test {

void LadeAusVielenThreads(starter::IStarteranzeige& anzeige, int threads, int je) {
  starter::Bytezaehler zaehler(Ladetext, anzeige, static_cast<std::int64_t>(threads) * je);
  std::vector<std::thread> laeufer;
  for (int t = 0; t < threads; ++t)
    laeufer.emplace_back([&] {
      for (int i = 0; i < je; ++i) zaehler.Report(1);
    });
  // The threads use `zaehler` and `je` by reference, so they must end before this returns.
  for (auto& l : laeufer) l.join();
}

}  // namespace velmar::test
