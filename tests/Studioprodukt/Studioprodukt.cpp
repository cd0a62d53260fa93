// The main program of the test product "studio" where a version cannot be a shell
// script (Windows): the launcher tests' versions (tests/Starter/Produktquelle.h)
// carry a copy of it and, beside it, "studio.txt" with the version in its first
// line and "stuerzt" in its second when the version crashes.
//
// Each call is recorded in one write to $STUDIO_AUFRUFE as
// "{fassung}|{VELMAR_NEUSTART}|{argument}|…". A crashing version then ends with 3.
// Any other waits until it can take the file $STUDIO_ENDE away (at most 30
// seconds, then it ends with 9, so an orphan of a killed launcher never lingers),
// moves "$STUDIO_ENDE.json" (when there) to $VELMAR_NEUSTART and ends with the
// code written in $STUDIO_ENDE.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"

namespace {

namespace fs = std::filesystem;

std::string Lies(const fs::path& datei) {
  std::ifstream ein(datei, std::ios::binary);
  return {std::istreambuf_iterator<char>(ein), std::istreambuf_iterator<char>()};
}

fs::path Pfad(const std::string& utf8) { return velmar::dateien::Pfad(utf8); }

}  // namespace

int main(int argc, char** argv) {
  using velmar::system::Umgebung;
  const auto selbst = velmar::system::EigenerPfad();
  if (!selbst) return 5;
  const std::string angaben = Lies(selbst->parent_path() / "studio.txt");
  const std::string fassung = angaben.substr(0, angaben.find('\n'));
  const bool stuerzt = angaben.find("\nstuerzt") != std::string::npos;

  std::string zeile = fassung + "|" + Umgebung("VELMAR_NEUSTART").value_or("");
  for (const std::string& argument : velmar::system::Argumente(argc, argv)) zeile += "|" + argument;
  zeile += "\n";
  const auto aufrufe = Umgebung("STUDIO_AUFRUFE");
  if (!aufrufe) return 6;
  {
    std::ofstream aus(Pfad(*aufrufe), std::ios::binary | std::ios::app);
    aus.write(zeile.data(), static_cast<std::streamsize>(zeile.size()));  // one write per call
  }
  if (stuerzt) return 3;

  const auto ende = Umgebung("STUDIO_ENDE");
  if (!ende) return 6;
  const fs::path auftrag = Pfad(*ende);
  const fs::path genommen = Pfad(*ende + "." + std::to_string(velmar::system::Prozessnummer()));
  for (int versuch = 0;; ++versuch) {
    std::error_code fehler;
    fs::rename(auftrag, genommen, fehler);
    if (!fehler) break;
    if (versuch > 1500) return 9;
    // The product's own wait for its end order, as a program of its own (no test helpers).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (const fs::path neustart = Pfad(*ende + ".json"); fs::exists(neustart)) {
    const auto ziel = Umgebung("VELMAR_NEUSTART");
    if (!ziel) return 4;
    fs::rename(neustart, Pfad(*ziel));
  }
  const std::string code = Lies(genommen);
  fs::remove(genommen);
  return std::stoi(code);
}
