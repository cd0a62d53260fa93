// A 256 MiB download over HTTPS from nginx on 127.0.0.1, through the HTTPS source
// beside `curl -s -o FILE URL` against the same server in the same run. Goals:
// at least 0.8 × curl's throughput, and at most 32 MiB peak resident memory in
// the downloading process.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"
#include "Kindlauf.h"
#include "Plattform/Zieldatei.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"

namespace {

namespace fs = std::filesystem;
using velmar::bench::Kindlauf;

constexpr std::uint64_t Groesse = 256ull * 1024 * 1024;
constexpr int Laeufe = 5;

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

// The HTTPS source in a child of its own, timed like curl's whole process.
Kindlauf Unsere(const std::string& basis, const fs::path& ca, const fs::path& ziel) {
  Kindlauf lauf = velmar::bench::ImKind([&] {
    velmar::aktualisierung::HttpsQuelle quelle(basis, velmar::aktualisierung::HttpsTransport{ca});
    return quelle.HolenAsync("paket.bin", ziel, {});
  });
  lauf.gut = lauf.gut && fs::file_size(ziel) == Groesse;
  return lauf;
}

Kindlauf Curl(const std::string& adresse, const fs::path& ca, const fs::path& ziel) {
  Kindlauf lauf =
      velmar::bench::Programmlauf({"curl", "-s", "--cacert", ca.string(), "-o", ziel.string(), adresse});
  lauf.gut = lauf.gut && fs::file_size(ziel) == Groesse;
  return lauf;
}

}  // namespace

int main() {
  velmar::test::TempOrdner ordner;
  SchreibePaket(ordner / "paket.bin");
  const velmar::test::Nginx server(ordner.Pfad());
  const std::string basis = "https://127.0.0.1:" + std::to_string(server.HttpsPort()) + "/";
  const fs::path ziel = ordner / "geladen.bin";

  std::vector<Kindlauf> unsere, curl;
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
  const Kindlauf wir = velmar::bench::Median(unsere);
  const Kindlauf sie = velmar::bench::Median(curl);
  const double mib = static_cast<double>(Groesse) / (1024.0 * 1024.0);
  const double verhaeltnis = (mib / wir.sekunden) / (mib / sie.sekunden);
  std::printf("HTTPS-Download %.0f MiB von nginx auf 127.0.0.1 (Median von %d Läufen)\n", mib, Laeufe);
  std::printf("  HttpsQuelle:  %8.1f MiB/s   curl -s -o: %8.1f MiB/s   Verhältnis %.2f (Ziel >= 0.80) %s\n",
              mib / wir.sekunden, mib / sie.sekunden, verhaeltnis, verhaeltnis >= 0.8 ? "erreicht" : "VERFEHLT");
  std::printf("  Speicherspitze des ladenden Prozesses: %.1f MiB (Ziel <= 32 MiB; curl: %.1f MiB) %s\n", wir.spitzeMiB,
              sie.spitzeMiB, wir.spitzeMiB <= 32 ? "erreicht" : "VERFEHLT");
  return 0;
}
