// The launcher executable.
#include <string>
#include <vector>

#include "Plattform/System.h"
#include "Starter/Hauptprogramm.h"

// Makes both process-wide preparations before reading arguments or its own path; Hauptprogramm's
// result becomes the exit code.
int main(int argc, char** argv) {
  velmar::system::SichereBibliothekssuche();
  velmar::system::SichereStandardstroeme();
  return velmar::starter::Hauptprogramm(velmar::system::Argumente(argc, argv), velmar::system::EigenerPfad());
}
