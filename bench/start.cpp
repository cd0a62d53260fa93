// Start overhead of the launcher: from launching "velmar --starte studio" (the
// installed version is the source's target, so nothing is switched or fetched)
// until the product's first instruction runs, beside launching the product
// directly. The product is this program itself: started with "--starter" (as the
// launcher starts it) or "--direkt", it writes the monotonic clock and ends.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Paketvertrag/Namen.h"
#include "Plattform/Dateien.h"
#include "Plattform/System.h"
#include "Testhilfe/Kind.h"
#include "Werkzeug/Veroeffentlichung.h"

namespace {

namespace fs = std::filesystem;
constexpr int Laeufe = 20;
constexpr double Ziel = 30.0;  // ms the launcher may add at most

// The system's monotonic clock, which every process of the machine reads alike.
double Jetzt() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The product: its first instruction notes the time.
int AlsProdukt() {
  const char* datei = std::getenv("VELMAR_BENCH_ZEIT");
  if (datei == nullptr) return 2;
  std::ofstream(datei) << std::to_string(Jetzt());
  return 0;
}

// Milliseconds from the launch of the program to the product's first instruction.
double Miss(const std::vector<std::string>& argumente, const std::vector<std::string>& dazu, const fs::path& zeit) {
  std::error_code egal;
  fs::remove(zeit, egal);
  const double anfang = Jetzt();
  int code = -1;
  try {
    velmar::test::Kind kind(velmar::test::Aufruf{
        .argumente = argumente, .umgebung = dazu, .ausgabe = velmar::test::Aufruf::Ausgabe::Erben});
    code = kind.Warte().code;
  } catch (const std::exception&) {
    return -1;
  }
  std::ifstream ein(zeit);
  double ende = 0;
  if (!(ein >> ende) || code != 0) return -1;
  return ende - anfang;
}

double Median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (std::find(args.begin(), args.end(), "--starter") != args.end() ||
      std::find(args.begin(), args.end(), "--direkt") != args.end())
    return AlsProdukt();

  const fs::path eigen = *velmar::system::EigenerPfad();
  const fs::path starter = eigen.parent_path().parent_path() / "velmar";
  const fs::path heim = fs::temp_directory_path() / ("velmar-bench-start-" + std::to_string(::getpid()));
  const fs::path basis = heim / "daten" / "Velmar";
  const fs::path ablage = basis / "produkte" / "studio";
  const fs::path quelle = heim / "quelle";
  const std::string rid = velmar::aktualisierung::Rid::Eigene();

  // The installed version 1.0.0.0, and a folder source whose target it is.
  const fs::path fassung = ablage / "fassungen" / "1.0.0.0";
  fs::create_directories(fassung / "host");
  fs::copy_file(eigen, fassung / "Velmar.Studio.App");
  fs::copy_file(eigen, fassung / "host" / "Velmar.Studio.Host");
  velmar::dateien::ErsetzeAtomar(ablage / "stand.json", "{\"aktiv\": \"1.0.0.0\"}");
  velmar::dateien::ErsetzeAtomar(ablage / "quelle.txt", quelle.string());
  fs::create_directories(quelle / "fassungen" / "1.0.0.0");
  velmar::dateien::ErsetzeAtomar(quelle / "ziel.json", velmar::werkzeug::Veroeffentlichung::Ziel("1.0.0.0"));
  velmar::dateien::ErsetzeAtomar(
      quelle / "fassungen" / "1.0.0.0" / (rid + ".json"),
      velmar::werkzeug::Veroeffentlichung::Auftrag(rid + ".paket", std::string(64, 'a'), false));

  const fs::path zeit = heim / "zeit";
  const std::vector<std::string> umgebung{"HOME=" + heim.string(), "XDG_DATA_HOME=" + (heim / "daten").string(),
                                          "XDG_CONFIG_HOME=" + (heim / "konfiguration").string(),
                                          "VELMAR_BENCH_ZEIT=" + zeit.string()};
  std::vector<double> ueber, direkt;
  for (int i = 0; i < Laeufe; ++i) {
    ueber.push_back(Miss({starter.string(), "--starte", "studio"}, umgebung, zeit));
    direkt.push_back(Miss({(fassung / "Velmar.Studio.App").string(), "--direkt"}, umgebung, zeit));
  }
  fs::remove_all(heim);
  if (std::find(ueber.begin(), ueber.end(), -1.0) != ueber.end() ||
      std::find(direkt.begin(), direkt.end(), -1.0) != direkt.end()) {
    std::fprintf(stderr, "Ein Lauf ist misslungen.\n");
    return 1;
  }
  const double mitStarter = Median(ueber), ohne = Median(direkt);
  std::printf("Start bis zur ersten Anweisung des Produkts (Median von %d Läufen)\n", Laeufe);
  std::printf("  velmar --starte studio: %7.2f ms\n", mitStarter);
  std::printf("  Produkt direkt (Basis): %7.2f ms\n", ohne);
  std::printf("  Mehraufwand:            %7.2f ms (Ziel: höchstens %.0f ms) %s\n", mitStarter - ohne, Ziel,
              mitStarter - ohne <= Ziel ? "eingehalten" : "VERFEHLT");
  return 0;
}
