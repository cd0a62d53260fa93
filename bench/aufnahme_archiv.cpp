// Archive-mode intake of a ZIP package of 2,000 files and 256 MiB (half random, half
// compressible content), with a package check that accepts it, beside
// `sha256sum PKG && unzip -q PKG -d DIR` on the same package in the same run.
// Goals: at most 1.5 × the baseline's time, at most 64 MiB peak resident memory in
// the process doing the intake.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Kindlauf.h"
#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Plattform/Zieldatei.h"
#include "Testhilfe/TempOrdner.h"

namespace {

namespace fs = std::filesystem;
using velmar::aktualisierung::Ablage;
using velmar::aktualisierung::AblageVorgaben;
using velmar::aktualisierung::FassungsAuftrag;
using velmar::bench::Kindlauf;

constexpr int Dateien = 2000;
constexpr std::uint64_t Gesamt = 256ull * 1024 * 1024;
constexpr int Laeufe = 3;

// Even files random (nothing to gain from deflate), odd files text-like.
void SchreibeInhalt(const fs::path& ordner) {
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  std::vector<char> puffer(Gesamt / Dateien + 1);
  for (int i = 0; i < Dateien; ++i) {
    const std::size_t groesse = i + 1 == Dateien ? Gesamt - (Gesamt / Dateien) * (Dateien - 1) : Gesamt / Dateien;
    puffer.resize(groesse);
    for (std::size_t j = 0; j < groesse; ++j) {
      if (i % 2 == 0) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        puffer[j] = static_cast<char>(x);
      } else {
        puffer[j] = "Velmar Studio Ressourcen und Vorlagen 0123456789\n"[(j + static_cast<std::size_t>(i)) % 50];
      }
    }
    const fs::path datei = i == 0 ? ordner / "App" : ordner / ("teil" + std::to_string(i % 40)) /
                                                                ("datei" + std::to_string(i) + ".bin");
    fs::create_directories(datei.parent_path());
    velmar::dateien::Zieldatei ziel(datei);
    ziel.Schreibe({puffer.data(), puffer.size()});
    ziel.Schliesse();
  }
}

std::string Sha256sum(const fs::path& datei) {
  const std::string befehl = "sha256sum '" + datei.string() + "'";
  FILE* rohr = popen(befehl.c_str(), "r");
  char wert[65] = {};
  const bool gut = rohr && std::fread(wert, 1, 64, rohr) == 64;
  if (rohr) pclose(rohr);
  return gut ? std::string(wert, 64) : std::string();
}

Kindlauf Grundlinie(const fs::path& paket, const fs::path& ziel) {
  const std::string befehl = "sha256sum '" + paket.string() + "' >/dev/null && unzip -q '" + paket.string() +
                             "' -d '" + ziel.string() + "'";
  return velmar::bench::Programmlauf({"sh", "-c", befehl});
}

// The intake in a child of its own (Kindlauf), with a package check that accepts.
Kindlauf Aufnahme(const fs::path& ort, const fs::path& paket, const FassungsAuftrag& auftrag) {
  return velmar::bench::ImKind([&] {
    AblageVorgaben v;
    v.Ort = ort.string();
    v.Rid = "linux-x64";
    v.Hauptprogramm = "App";
    v.GanzerOrdner = true;
    v.Pruefung = [](velmar::aktualisierung::Paketdatei&, const FassungsAuftrag&, const std::string&, const std::string&) {
      return velmar::Fehlermeldung();
    };
    const std::optional<std::string> fehler = Ablage(v).AufnehmenAsync(paket, auftrag, {});
    if (fehler) std::fprintf(stderr, "%s\n", fehler->c_str());
    return !fehler;
  });
}

// Whether a folder holds all files with all their bytes: a quick run that skipped
// something is no result.
bool Vollstaendig(const fs::path& ordner) {
  std::uint64_t bytes = 0;
  int dateien = 0;
  std::error_code fehler;
  for (fs::recursive_directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
    if (it->is_regular_file()) {
      ++dateien;
      bytes += it->file_size();
    }
  }
  return !fehler && dateien == Dateien && bytes == Gesamt;
}

}  // namespace

int main() {
  velmar::test::TempOrdner ordner;
  SchreibeInhalt(ordner / "app");
  const fs::path paket = ordner / "paket.zip";
  const std::string packen = "cd '" + ordner.Pfad().string() + "' && zip -q -r paket.zip app";
  if (!velmar::bench::Programmlauf({"sh", "-c", packen}).gut) {
    std::fprintf(stderr, "zip gescheitert\n");
    return 1;
  }
  fs::remove_all(ordner / "app");
  const FassungsAuftrag auftrag{.Fassung = "1.0.0.0",
                                .Sha256 = Sha256sum(paket),
                                .Signatur = {},
                                .Url = "fassungen/1.0.0.0/linux-x64.paket",
                                .Einzeldateien = false};

  std::vector<Kindlauf> wir, sie;
  for (int i = 0; i < Laeufe; ++i) {
    // Alternating, so that both meet the same state of the machine.
    fs::remove_all(ordner / "entpackt");
    sie.push_back(Grundlinie(paket, ordner / "entpackt"));
    sie.back().gut = sie.back().gut && Vollstaendig(ordner / "entpackt" / "app");
    fs::remove_all(ordner / "entpackt");
    fs::remove_all(ordner / "ablage");
    wir.push_back(Aufnahme(ordner / "ablage", paket, auftrag));
    wir.back().gut = wir.back().gut && Vollstaendig(ordner / "ablage" / "fassungen" / "1.0.0.0");
    if (!sie.back().gut || !wir.back().gut) {
      std::fprintf(stderr, "Lauf gescheitert (Grundlinie %d, Aufnahme %d)\n", sie.back().gut, wir.back().gut);
      return 1;
    }
  }
  const Kindlauf a = velmar::bench::Median(wir);
  const Kindlauf g = velmar::bench::Median(sie);
  const double verhaeltnis = a.sekunden / g.sekunden;
  std::printf("Aufnahme eines ZIP-Pakets: %d Dateien, %.0f MiB, Paket %.0f MiB (Median von %d Läufen)\n", Dateien,
              static_cast<double>(Gesamt) / (1024.0 * 1024.0),
              static_cast<double>(fs::file_size(paket)) / (1024.0 * 1024.0), Laeufe);
  std::printf("  Aufnahme: %6.2f s   sha256sum && unzip -q: %6.2f s   Verhältnis %.2f (Ziel <= 1.50) %s\n", a.sekunden,
              g.sekunden, verhaeltnis, verhaeltnis <= 1.5 ? "erreicht" : "VERFEHLT");
  std::printf("  Speicherspitze des aufnehmenden Prozesses: %.1f MiB (Ziel <= 64 MiB) %s\n", a.spitzeMiB,
              a.spitzeMiB <= 64 ? "erreicht" : "VERFEHLT");
  return 0;
}
