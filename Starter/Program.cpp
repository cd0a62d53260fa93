// The launcher executable.
#include <string>
#include <vector>

#include "Plattform/System.h"
#include "Starter/Hauptprogramm.h"

int main(int argc, char** argv) {
  return velmar::starter::Hauptprogramm(std::vector<std::string>(argv + 1, argv + argc),
                                        velmar::system::EigenerPfad());
}
