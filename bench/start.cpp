// Start overhead of the launcher: from launching "velmar --starte studio" (the
// installed version is the source's target, so nothing is switched or fetched)
// until the product's first instruction runs, beside launching the product
// directly. The product is this program itself (see Startaufbau.h).
#include "Startaufbau.h"

int main(int argc, char** argv) {
  using velmar::bench::Startaufbau;
  return velmar::bench::VergleicheMitDirekt(
      argc, argv, "start", "Start bis zur ersten Anweisung des Produkts",
      &Startaufbau::Zeiten::erste, /*ziel ms*/ 30.0);
}
