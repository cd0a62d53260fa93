// Whole-process overhead of the launcher: from launching "velmar --starte studio"
// with a product that ends at once until the launcher itself has ended (the product
// started, supervised, ended, the preload awaited, the lock released), beside the
// same product run directly. The product is this program itself (see Startaufbau.h).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Startaufbau.h"

namespace {

constexpr int Laeufe = 20;
constexpr double Ziel = 15.0;  // ms the launcher may add at most

double Median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  using velmar::bench::Startaufbau;
  if (Startaufbau::AlsProdukt(argc, argv)) return Startaufbau::Produktlauf();

  const Startaufbau aufbau("start-ende");
  std::vector<double> ueber, direkt;
  for (int i = 0; i < Laeufe; ++i) {
    ueber.push_back(aufbau.Miss({aufbau.Starter().string(), "--starte", "studio"}).ende);
    direkt.push_back(aufbau.Miss({aufbau.Produkt().string(), "--direkt"}).ende);
  }
  if (std::find(ueber.begin(), ueber.end(), -1.0) != ueber.end() ||
      std::find(direkt.begin(), direkt.end(), -1.0) != direkt.end()) {
    std::fprintf(stderr, "Ein Lauf ist misslungen.\n");
    return 1;
  }
  const double mitStarter = Median(ueber), ohne = Median(direkt);
  std::printf("Ganzer Lauf bis zum Ende des Prozesses, Produkt endet sofort (Median von %d Läufen)\n", Laeufe);
  std::printf("  velmar --starte studio: %7.2f ms\n", mitStarter);
  std::printf("  Produkt direkt (Basis): %7.2f ms\n", ohne);
  std::printf("  Mehraufwand:            %7.2f ms (Ziel: höchstens %.0f ms) %s\n", mitStarter - ohne, Ziel,
              mitStarter - ohne <= Ziel ? "eingehalten" : "VERFEHLT");
  return 0;
}
