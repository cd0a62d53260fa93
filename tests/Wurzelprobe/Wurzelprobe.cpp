// Starts like the launcher: the built-in trust set comes first, before any
// command. Built with a broken root resource, it must end abnormally. It asks
// twice first, to show that a failure is kept, not retried.
#include <cstdio>
#include <exception>

#include "Global.Pakete/Vertrauen.h"

int main() {
  for (int versuch = 1; versuch <= 2; ++versuch) {
    try {
      velmar::pakete::Vertrauen::LadeVelmarRoot();
    } catch (const std::exception& fehler) {
      std::printf("Versuch %d: %s\n", versuch, fehler.what());
      std::fflush(stdout);
    }
  }
  velmar::pakete::Vertrauen::Velmar();
  std::printf("Befehl ausgeführt\n");
  return 0;
}
