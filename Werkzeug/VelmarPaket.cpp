// The publisher's tool `velmar-paket`.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "Werkzeug/Paketwerkzeug.h"

int main(int argc, char** argv) {
  try {
    return velmar::werkzeug::Paketwerkzeug::Fuehre(std::vector<std::string>(argv + 1, argv + argc), std::cout,
                                                   std::cerr);
  } catch (const std::exception& fehler) {
    std::cerr << "velmar-paket: unerwarteter Fehler: " << fehler.what() << "\n";
    return 70;
  }
}
