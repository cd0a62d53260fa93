// Whole-process overhead of the launcher: from launching "velmar --starte studio"
// with a product that ends at once until the launcher itself has ended (the product
// started, supervised, ended, the preload awaited, the lock released), beside the
// same product run directly. The product is this program itself (see Startaufbau.h).
#include "Startaufbau.h"

int main(int argc, char** argv) {
  using velmar::bench::Startaufbau;
  return velmar::bench::VergleicheMitDirekt(
      argc, argv, "start-ende", "Ganzer Lauf bis zum Ende des Prozesses, Produkt endet sofort",
      &Startaufbau::Zeiten::ende, /*ziel ms*/ 15.0);
}
