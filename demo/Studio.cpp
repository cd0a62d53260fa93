// The demo product: a stand-in for Velmar Studio that the demo publishes in two
// versions. It shows which version runs (the file "fassung.txt" beside it), where
// it lies, the arguments the launcher gave it and the restart file it was told of,
// then stays for the time in $VELMAR_DEMO_SEKUNDEN (default 2) and ends with 0.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::string Fassung(const std::filesystem::path& programm) {
  std::ifstream datei(programm.parent_path() / "fassung.txt");
  std::string fassung;
  if (!std::getline(datei, fassung)) return "(unbekannt)";
  return fassung;
}

int Sekunden() {
  const char* wert = std::getenv("VELMAR_DEMO_SEKUNDEN");
  if (wert == nullptr) return 2;
  const int sekunden = std::atoi(wert);
  return sekunden >= 0 && sekunden <= 600 ? sekunden : 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path programm = argc > 0 ? argv[0] : "";
  std::cout << "Velmar Studio (Demo) " << Fassung(programm) << "\n"
            << "  Programm:   " << programm.string() << "\n"
            << "  Argumente:";
  for (int i = 1; i < argc; ++i) std::cout << " [" << argv[i] << "]";
  const char* neustart = std::getenv("VELMAR_NEUSTART");
  std::cout << "\n  Neustartdatei: " << (neustart != nullptr ? neustart : "(keine)") << "\n";
  std::cout.flush();
  std::this_thread::sleep_for(std::chrono::seconds(Sekunden()));
  return 0;
}
