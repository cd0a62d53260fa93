// The product the supervision tests run. Its arguments are steps done in order;
// anything else (such as "--starter" and the launcher's process id) is passed over.
//
//   --code N           end with exit code N
//   --warte MS         sleep MS milliseconds
//   --absturz          crash at once (abort)
//   --haenge           sleep for ever, ignoring the termination and interrupt requests
//   --aus TEXT         write TEXT and a line feed to standard output
//   --fehler TEXT      write TEXT and a line feed to standard error
//   --pid DATEI        write the own process id to DATEI
//   --enkel DATEI      start a grandchild that writes its process id to DATEI and hangs
//   --kind DATEI       the same, but as its own child process (system::Unterprozess), as
//                      the launcher starts a product
//   --zeige DATEI      write to DATEI: the arguments, one a line, then "ordner=" and the
//                      working folder, then "neustart=" and $VELMAR_NEUSTART
//   --neustart JSON    write JSON into the file $VELMAR_NEUSTART names and end with 75
//
// Before its arguments it does the steps in "schritte.txt" in its working folder, one
// word a line, when that file exists: copies of the program in different folders
// then behave differently under the same arguments. Without a --code step it ends
// with 0.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Plattform/Prozess.h"
#include "Plattform/System.h"
#include "Plattform/Unterprozess.h"

namespace {

void Schreibe(const std::string& datei, const std::string& inhalt) {
  const std::string neu = datei + ".neu";
  {
    std::ofstream aus(neu, std::ios::binary | std::ios::trunc);
    aus << inhalt;
  }
  // Renamed into place, so that a test polling for the file never reads half of it.
  std::filesystem::rename(neu, datei);
}

[[noreturn]] void Haenge() {
  std::signal(SIGTERM, SIG_IGN);
  std::signal(SIGINT, SIG_IGN);
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> argumente;
  if (std::ifstream schritte("schritte.txt"); schritte)
    for (std::string zeile; std::getline(schritte, zeile);)
      if (!zeile.empty()) argumente.push_back(zeile);
  argumente.insert(argumente.end(), argv + 1, argv + argc);
  const auto wert = [&](std::size_t& i) -> std::string { return i + 1 < argumente.size() ? argumente[++i] : ""; };
  for (std::size_t i = 0; i < argumente.size(); ++i) {
    const std::string& schritt = argumente[i];
    if (schritt == "--code") {
      return std::stoi(wert(i));
    } else if (schritt == "--warte") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(wert(i))));
    } else if (schritt == "--absturz") {
      std::abort();
    } else if (schritt == "--haenge") {
      Haenge();
    } else if (schritt == "--aus") {
      std::cout << wert(i) << std::endl;
    } else if (schritt == "--fehler") {
      std::cerr << wert(i) << std::endl;
    } else if (schritt == "--pid") {
      Schreibe(wert(i), std::to_string(velmar::system::Prozessnummer()));
    } else if (schritt == "--enkel") {
      const std::filesystem::path selbst = std::filesystem::absolute(argv[0]);
      if (!velmar::system::StarteLosgeloest(selbst, {"--pid", wert(i), "--haenge"}, selbst.parent_path()))
        return 3;
    } else if (schritt == "--kind") {
      // Owned for the rest of the program's life, as the launcher owns its product.
      static std::optional<velmar::system::Unterprozess> kind;
      velmar::system::Startauftrag auftrag;
      auftrag.Programm = std::filesystem::absolute(argv[0]);
      auftrag.Argumente = {"--pid", wert(i), "--haenge"};
      kind.emplace(velmar::system::Unterprozess::Starte(auftrag, {}));
    } else if (schritt == "--zeige") {
      const std::string datei = wert(i);
      std::string text;
      for (int a = 1; a < argc; ++a) text += std::string(argv[a]) + "\n";
      text += "ordner=" + std::filesystem::current_path().string() + "\n";
      text += "neustart=" + velmar::system::Umgebung("VELMAR_NEUSTART").value_or("") + "\n";
      Schreibe(datei, text);
    } else if (schritt == "--neustart") {
      const std::string json = wert(i);
      const auto ziel = velmar::system::Umgebung("VELMAR_NEUSTART");
      if (!ziel) return 4;
      Schreibe(*ziel, json);
      return 75;
    }
  }
  return 0;
}
