// The fixture of the start benchmarks: a user whose store holds version 1.0.0.0 of
// "studio" (the source's target, so nothing is switched or fetched), its main
// program being the benchmark program itself, which runs as the product when it
// is started with "--starter" (as the launcher starts it) or "--direkt".
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Global.Paketvertrag/Namen.h"
#include "Plattform/Dateien.h"
#include "Plattform/System.h"
#include "Testhilfe/Kind.h"
#include "Werkzeug/Veroeffentlichung.h"

namespace velmar::bench {

namespace fs = std::filesystem;

// The system's monotonic clock, which every process of the machine reads alike.
inline double Jetzt() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class Startaufbau {
 public:
  // `name`: a part of the temporary folder's name.
  explicit Startaufbau(const std::string& name)
      : eigen_(*velmar::system::EigenerPfad()),
        heim_(fs::temp_directory_path() / ("velmar-bench-" + name + "-" + std::to_string(velmar::system::Prozessnummer()))) {
    const fs::path ablage = heim_ / "daten" / "Velmar" / "produkte" / "studio";
    const fs::path quelle = heim_ / "quelle";
    const std::string rid = velmar::aktualisierung::Rid::Eigene();
    const fs::path fassung = ablage / "fassungen" / "1.0.0.0";
    fs::create_directories(fassung / "host");
    fs::copy_file(eigen_, fassung / "Velmar.Studio.App");
    fs::copy_file(eigen_, fassung / "host" / "Velmar.Studio.Host");
    velmar::dateien::ErsetzeAtomar(ablage / "stand.json", "{\"aktiv\": \"1.0.0.0\"}");
    velmar::dateien::ErsetzeAtomar(ablage / "quelle.txt", quelle.string());
    fs::create_directories(quelle / "fassungen" / "1.0.0.0");
    velmar::dateien::ErsetzeAtomar(quelle / "ziel.json", velmar::werkzeug::Veroeffentlichung::Ziel("1.0.0.0"));
    velmar::dateien::ErsetzeAtomar(
        quelle / "fassungen" / "1.0.0.0" / (rid + ".json"),
        velmar::werkzeug::Veroeffentlichung::Auftrag(rid + ".paket", std::string(64, 'a'), false));
    programm_ = fassung / "Velmar.Studio.App";
  }
  ~Startaufbau() {
    std::error_code egal;
    fs::remove_all(heim_, egal);
  }
  Startaufbau(const Startaufbau&) = delete;
  Startaufbau& operator=(const Startaufbau&) = delete;

  // The launcher built beside the benchmarks.
  fs::path Starter() const { return eigen_.parent_path().parent_path() / "velmar"; }
  // The product's main program in the store.
  const fs::path& Produkt() const noexcept { return programm_; }
  // The file the product notes the time in.
  fs::path Zeitdatei() const { return heim_ / "zeit"; }
  // The environment of the user, and the time file for the product.
  std::vector<std::string> Umgebung() const {
    return {"HOME=" + heim_.string(), "XDG_DATA_HOME=" + (heim_ / "daten").string(),
            "XDG_CONFIG_HOME=" + (heim_ / "konfiguration").string(), "VELMAR_BENCH_ZEIT=" + Zeitdatei().string()};
  }

  // True when this process was started as the product: it notes the time and ends.
  static bool AlsProdukt(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--starter" || a == "--direkt") return true;
    }
    return false;
  }
  static int Produktlauf() {
    const char* datei = std::getenv("VELMAR_BENCH_ZEIT");
    if (datei == nullptr) return 2;
    std::ofstream(datei) << std::to_string(Jetzt());
    return 0;
  }

  // Runs the program to its end: milliseconds from its launch to the product's first
  // instruction and to the end of the whole process; -1 for a run that failed.
  struct Zeiten {
    double erste = -1, ende = -1;
  };
  Zeiten Miss(const std::vector<std::string>& argumente) const {
    std::error_code egal;
    fs::remove(Zeitdatei(), egal);
    const double anfang = Jetzt();
    int code = -1;
    try {
      velmar::test::Kind kind(velmar::test::Aufruf{
          .argumente = argumente, .umgebung = Umgebung(), .ausgabe = velmar::test::Aufruf::Ausgabe::Erben});
      code = kind.Warte().code;
    } catch (const std::exception&) {
      return {};
    }
    const double ende = Jetzt();
    std::ifstream ein(Zeitdatei());
    double erste = 0;
    if (!(ein >> erste) || code != 0) return {};
    return {erste - anfang, ende - anfang};
  }

 private:
  fs::path eigen_;
  fs::path heim_;
  fs::path programm_;
};

// One benchmark of the launcher beside the product run directly: `laeufe` runs of
// each, the medians of the time `feld` names, the difference against `ziel` ms.
// The exit code of the benchmark.
inline int VergleicheMitDirekt(int argc, char** argv, const char* name, const char* ueberschrift,
                               double Startaufbau::Zeiten::*feld, double ziel, int laeufe = 20) {
  if (Startaufbau::AlsProdukt(argc, argv)) return Startaufbau::Produktlauf();
  const Startaufbau aufbau(name);
  std::vector<double> ueber, direkt;
  for (int i = 0; i < laeufe; ++i) {
    ueber.push_back(aufbau.Miss({aufbau.Starter().string(), "--starte", "studio"}).*feld);
    direkt.push_back(aufbau.Miss({aufbau.Produkt().string(), "--direkt"}).*feld);
  }
  if (std::find(ueber.begin(), ueber.end(), -1.0) != ueber.end() ||
      std::find(direkt.begin(), direkt.end(), -1.0) != direkt.end()) {
    std::fprintf(stderr, "Ein Lauf ist misslungen.\n");
    return 1;
  }
  const auto median = [](std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    return werte[werte.size() / 2];
  };
  const double mitStarter = median(ueber), ohne = median(direkt);
  std::printf("%s (Median von %d Läufen)\n", ueberschrift, laeufe);
  std::printf("  velmar --starte studio: %7.2f ms\n", mitStarter);
  std::printf("  Produkt direkt (Basis): %7.2f ms\n", ohne);
  std::printf("  Mehraufwand:            %7.2f ms (Ziel: höchstens %.0f ms) %s\n", mitStarter - ohne, ziel,
              mitStarter - ohne <= ziel ? "eingehalten" : "VERFEHLT");
  return 0;
}

}  // namespace velmar::bench
