// A 256 MiB download over HTTPS from nginx on 127.0.0.1, through the HTTPS source
// beside `curl -s -o FILE URL` against the same server in the same run. Goals:
// at least 0.8 × curl's throughput, and at most 32 MiB peak resident memory in
// the downloading process.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Global.Aktualisierung/HttpsQuelle.h"
#include "Kindlauf.h"
#include "Plattform/Zieldatei.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

constexpr std::uint64_t Groesse = 256ull * 1024 * 1024;
constexpr int Laeufe = 5;

struct Lauf {
  bool gut = false;
  double sekunden = 0;
  double spitzeMiB = 0;  // peak resident memory of the downloading process
};

// Random-looking bytes: nothing on the way could profit from compressing them.
void SchreibePaket(const fs::path& datei) {
  velmar::dateien::Zieldatei ziel(datei);
  std::vector<std::uint64_t> block(1024 * 1024 / 8);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::uint64_t geschrieben = 0; geschrieben < Groesse; geschrieben += block.size() * 8) {
    for (auto& wert : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      wert = x;
    }
    ziel.Schreibe({reinterpret_cast<const char*>(block.data()), block.size() * 8});
  }
  ziel.Schliesse();
}

double MiB(long kib) { return static_cast<double>(kib) / 1024.0; }

// The HTTPS source in a child of its own, timed like curl's whole process.
Lauf Unsere(const std::string& basis, const fs::path& ca, const fs::path& ziel) {
  const velmar::bench::Kindlauf lauf = velmar::bench::ImKind([&] {
    velmar::aktualisierung::HttpsQuelle quelle(basis, velmar::aktualisierung::HttpsTransport{ca});
    return quelle.HolenAsync("paket.bin", ziel, {});
  });
  return {lauf.gut && fs::file_size(ziel) == Groesse, lauf.sekunden, lauf.spitzeMiB};
}

Lauf Curl(const std::string& adresse, const fs::path& ca, const fs::path& ziel) {
  std::vector<std::string> argumente = {"curl", "-s", "--cacert", ca.string(), "-o", ziel.string(), adresse};
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto anfang = Uhr::now();
  pid_t kind = -1;
  if (posix_spawnp(&kind, "curl", nullptr, nullptr, argv.data(), environ) != 0) return {};
  int status = 0;
  rusage nutzung{};
  wait4(kind, &status, 0, &nutzung);
  const double sekunden = std::chrono::duration<double>(Uhr::now() - anfang).count();
  const bool gut = WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::file_size(ziel) == Groesse;
  return {gut, sekunden, MiB(nutzung.ru_maxrss)};
}

// The median time and the highest peak of the runs.
Lauf Zusammen(std::vector<Lauf> laeufe) {
  std::sort(laeufe.begin(), laeufe.end(), [](const Lauf& a, const Lauf& b) { return a.sekunden < b.sekunden; });
  Lauf ergebnis = laeufe[laeufe.size() / 2];
  for (const Lauf& l : laeufe) ergebnis.spitzeMiB = std::max(ergebnis.spitzeMiB, l.spitzeMiB);
  return ergebnis;
}

}  // namespace

int main() {
  velmar::test::TempOrdner ordner;
  SchreibePaket(ordner / "paket.bin");
  const velmar::test::Nginx server(ordner.Pfad());
  const std::string basis = "https://127.0.0.1:" + std::to_string(server.HttpsPort()) + "/";
  const fs::path ziel = ordner / "geladen.bin";

  std::vector<Lauf> unsere, curl;
  for (int i = 0; i < Laeufe; ++i) {
    // Alternating, so that both meet the same state of the machine.
    fs::remove(ziel);
    curl.push_back(Curl(basis + "paket.bin", server.Zertifizierungsstelle(), ziel));
    fs::remove(ziel);
    unsere.push_back(Unsere(basis, server.Zertifizierungsstelle(), ziel));
    if (!curl.back().gut || !unsere.back().gut) {
      std::fprintf(stderr, "Download gescheitert (curl %d, HttpsQuelle %d)\n", curl.back().gut, unsere.back().gut);
      return 1;
    }
  }
  const Lauf wir = Zusammen(unsere);
  const Lauf sie = Zusammen(curl);
  const double mib = static_cast<double>(Groesse) / (1024.0 * 1024.0);
  const double verhaeltnis = (mib / wir.sekunden) / (mib / sie.sekunden);
  std::printf("HTTPS-Download %.0f MiB von nginx auf 127.0.0.1 (Median von %d Läufen)\n", mib, Laeufe);
  std::printf("  HttpsQuelle:  %8.1f MiB/s   curl -s -o: %8.1f MiB/s   Verhältnis %.2f (Ziel >= 0.80) %s\n",
              mib / wir.sekunden, mib / sie.sekunden, verhaeltnis, verhaeltnis >= 0.8 ? "erreicht" : "VERFEHLT");
  std::printf("  Speicherspitze des ladenden Prozesses: %.1f MiB (Ziel <= 32 MiB; curl: %.1f MiB) %s\n", wir.spitzeMiB,
              sie.spitzeMiB, wir.spitzeMiB <= 32 ? "erreicht" : "VERFEHLT");
  return 0;
}
