// The cost of supervision: a product (the test product, hanging) runs under a
// supervisor driven as the start command drives it, one round per second with the
// cancellation-aware pause between rounds, for 60 seconds (or the seconds given as
// the first argument). Goal: at most 0.2 % of one core (120 ms of CPU time in 60
// seconds) and at most 16 MiB resident memory for the launcher's process.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Aufsicht/Aufsicht.h"
#include "Global.Aktualisierung/Aufsicht/Kindprozess.h"
#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"
#include "Plattform/Dateien.h"
#include "Plattform/System.h"
#include "Plattform/Warten.h"
#include "Testhilfe/Verbrauch.h"

namespace {

using namespace velmar;
using namespace velmar::aktualisierung;
namespace fs = std::filesystem;
using test::CpuSekunden;
using test::SpitzeMiB;

// As the start command's payload source: busy while the product runs.
class BeschaeftigtSolangeLaeuft final : public INutzlastZustand {
 public:
  explicit BeschaeftigtSolangeLaeuft(Kindprozess& kind) : kind_(kind) {}
  std::optional<NutzlastMeldung> ZustandAsync(std::stop_token) override {
    if (!kind_.Laeuft()) return std::nullopt;
    return NutzlastMeldung{.QuelleErreicht = std::nullopt, .Beschaeftigt = true};
  }

 private:
  Kindprozess& kind_;
};

}  // namespace

int main(int argc, char** argv) {
  const int sekunden = argc > 1 ? std::atoi(argv[1]) : 60;
  if (sekunden <= 0) {
    std::fprintf(stderr, "Aufruf: %s [SEKUNDEN]\n", argv[0]);
    return 2;
  }
  const fs::path bau = system::EigenerPfad().value_or(fs::absolute(argv[0])).parent_path().parent_path();
  const fs::path produkt = bau / "tests" / "testprodukt";
  if (!dateien::IstDatei(produkt)) {
    std::fprintf(stderr, "Das Testprodukt fehlt: %s\n", produkt.c_str());
    return 1;
  }

  const fs::path ort = fs::temp_directory_path() / ("velmar-bench-aufsicht-" + std::to_string(system::Prozessnummer()));
  AblageVorgaben vorgaben;
  vorgaben.Ort = (ort / "studio").string();
  vorgaben.Rid = "linux-x64";
  vorgaben.Hauptprogramm = "studio";
  vorgaben.GanzerOrdner = true;
  const Ablage ablage(vorgaben);
  fs::create_directories(ablage.Fassungsordner("1.0.0.0"));
  fs::copy_file(produkt, ablage.Fassungsordner("1.0.0.0") / "studio");
  dateien::ErsetzeAtomar(ablage.Fassungsordner("1.0.0.0") / "schritte.txt", "--haenge\n");
  ablage.SchreibeStand(Stand::Neu({.Aktiv = "1.0.0.0"}));
  fs::create_directories(ort / "protokoll");

  bool gut = true;
  double cpu = 0;
  int runden = 0;
  {
    Kindprozess kind(ort / "protokoll" / "studio.log", "Velmar Studio", Kindprozess::StarterArgumente(), true,
                     {{"VELMAR_NEUSTART", (ort / "protokoll" / "studio.neustart.json").string()}}, false);
    BeschaeftigtSolangeLaeuft nutzlast(kind);
    OrdnerQuelle quelle(ort / "quelle");
    Aufsicht aufsicht(ablage, kind, nutzlast, quelle, nullptr, std::nullopt, "Velmar Studio",
                      {.Neustartabstand = std::chrono::seconds(2), .Endcodes = {0, 75}});
    std::stop_source stopp;

    // The first round starts the product; the measurement covers the supervision of a running product.
    aufsicht.RundeAsync(Zeitpunkt::JetztUtc(), stopp.get_token());
    Warte(std::chrono::seconds(1), stopp.get_token());
    const double vorher = CpuSekunden();
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(sekunden);
    while (std::chrono::steady_clock::now() < ende) {
      if (kind.Exitcode()) {
        gut = false;
        break;
      }
      aufsicht.RundeAsync(Zeitpunkt::JetztUtc(), stopp.get_token());
      ++runden;
      Warte(std::chrono::seconds(1), stopp.get_token());
    }
    cpu = CpuSekunden() - vorher;
    gut = gut && kind.Laeuft();
    aufsicht.Anhalten();
  }
  fs::remove_all(ort);
  if (!gut) {
    std::fprintf(stderr, "Das Produkt lief nicht durch.\n");
    return 1;
  }

  const double ziel = 0.002 * sekunden;
  std::printf("Aufsicht eines laufenden Produkts, %d s, %d Runden (Takt 1 s)\n", sekunden, runden);
  std::printf("CPU-Zeit des Starters:       %8.1f ms   Ziel höchstens %6.1f ms (0,2 %% eines Kerns)   %.3f %%\n",
              cpu * 1e3, ziel * 1e3, 100.0 * cpu / sekunden);
  std::printf("Spitze des Arbeitsspeichers: %8.1f MiB  Ziel höchstens %6.1f MiB\n", SpitzeMiB(), 16.0);
  return 0;
}
