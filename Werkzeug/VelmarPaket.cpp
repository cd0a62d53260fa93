// The publisher's tool `velmar-paket`.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Plattform/System.h"
#include "Plattform/Zeitzone.h"
#include "Werkzeug/Paketwerkzeug.h"

int main(int argc, char** argv) {
  velmar::system::SichereBibliothekssuche();
  // Checking a package converts the time of every archive member.
  velmar::system::FestigeZeitzone();
  try {
    return velmar::werkzeug::Paketwerkzeug::Fuehre(velmar::system::Argumente(argc, argv), std::cout,
                                                   std::cerr);
  } catch (const std::exception& fehler) {
    std::cerr << "velmar-paket: unerwarteter Fehler: " << fehler.what() << "\n";
    return 70;
  }
}
