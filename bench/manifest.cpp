// Reading and checking a large manifest (20000 files for each of two runtime
// identifiers) beside python3's json.load of the same file. Goal: parse plus
// all checks take at most half of Python's parse time.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>


#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"
#include "Plattform/Dateien.h"
#include "Plattform/System.h"
#include "Plattform/Text.h"

namespace {

using namespace velmar::aktualisierung;
namespace fs = std::filesystem;

constexpr std::size_t DateienJeRid = 20000;
constexpr int Laeufe = 9;

// Paths as products have them: folders and names in mixed case, 30 to 120
// characters, about one in eight with a name outside ASCII.
std::string Pfad(std::mt19937& zufall, std::size_t nummer) {
  static const std::array<const char*, 20> Teile = {
      "bin",      "Lib",      "runtimes", "Velmar.Studio", "Erweiterungen", "Plugins", "de-DE",
      "Ressourcen", "Vorlagen", "Designer", "share",       "Themes",        "win-x64", "native",
      "Assets",   "Icons",    "Sprachen", "Samples",       "Tools",         "netstandard2.0"};
  static const std::array<const char*, 4> Fremd = {"Übersetzung", "Größen", "日本語", "Ελληνικά"};
  static const std::array<const char*, 6> Endungen = {".dll", ".json", ".pdb", ".xml", ".so", ".resources.dll"};
  const std::size_t ziel = std::uniform_int_distribution<std::size_t>(30, 120)(zufall);
  std::string pfad;
  while (pfad.size() + 12 < ziel) {
    pfad += zufall() % 32 == 0 ? Fremd[zufall() % Fremd.size()] : Teile[zufall() % Teile.size()];
    pfad += '/';
  }
  pfad += "Datei" + std::to_string(nummer) + Endungen[zufall() % Endungen.size()];
  if (pfad.size() > 120) pfad.erase(0, pfad.size() - 120);
  while (!Fassungsmanifest::PfadSicher(pfad)) pfad.erase(0, 1);  // a cut may leave "/" or a partial character
  return pfad;
}

Fassungsmanifest Grosses() {
  std::mt19937 zufall(20250301);
  Fassungsmanifest m;
  m.Produkt = "studio";
  m.Fassung = "2025.10.3.117";
  m.MindestStarter = "1.0.0.0";
  for (const char* rid : {"win-x64", "linux-x64"}) {
    RidInhalt inhalt;
    for (std::size_t i = 0; i < DateienJeRid; ++i) {
      std::string sha(64, '0');
      for (char& c : sha) c = velmar::text::HexZiffer(static_cast<unsigned>(zufall() % 16));
      inhalt.Dateien.emplace_back(ManifestDatei{Pfad(zufall, i), sha, static_cast<std::int64_t>(zufall() % 50000000)});
    }
    m.Rids.emplace_back(rid, std::move(inhalt));
  }
  return m;
}

double Median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

// Runs the command and reads the one number it prints: seconds, or -1 on failure.
double Sekunden(const std::string& befehl) {
  FILE* rohr = popen(befehl.c_str(), "r");
  if (rohr == nullptr) return -1;
  char puffer[64] = {};
  const bool gelesen = std::fgets(puffer, sizeof puffer, rohr) != nullptr;
  if (pclose(rohr) != 0 || !gelesen) return -1;
  return std::strtod(puffer, nullptr);
}

// The median of several runs of a command that prints its own seconds.
double MedianSekunden(const std::string& befehl) {
  std::vector<double> werte;
  for (int i = 0; i < Laeufe; ++i) {
    const double sekunden = Sekunden(befehl);
    if (sekunden < 0) return -1;
    werte.push_back(sekunden);
  }
  return Median(werte);
}

// Reading and checking, the result freed again (Python drops its result before
// its clock stops, so freeing counts on both sides).
double LiesSekunden(const std::string& text) {
  const auto anfang = std::chrono::steady_clock::now();
  const bool gut = Fassungsmanifest::Lies(text).Manifest.has_value();
  const auto ende = std::chrono::steady_clock::now();
  return gut ? std::chrono::duration<double>(ende - anfang).count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  // A child run: the file read and checked once in a fresh process.
  if (argc == 3 && std::string_view(argv[1]) == "--einmal") {
    const auto anfang = std::chrono::steady_clock::now();
    const double lies = LiesSekunden(velmar::dateien::LiesText(argv[2]));
    const auto ende = std::chrono::steady_clock::now();
    if (lies < 0) return 1;
    std::printf("%.9f\n", std::chrono::duration<double>(ende - anfang).count());
    return 0;
  }

  const std::string text = Fassungsmanifest::ZuJson(Grosses());
  const fs::path datei = fs::temp_directory_path() / ("velmar-bench-manifest-" + std::to_string(velmar::system::Prozessnummer()) + ".json");
  velmar::dateien::ErsetzeAtomar(datei, text);
  const std::string gelesen = velmar::dateien::LiesText(datei);

  std::vector<double> unsere;
  for (int i = 0; i < Laeufe; ++i) unsere.push_back(LiesSekunden(gelesen));
  const double sie = MedianSekunden("python3 -c 'import json,sys,time; t=time.perf_counter(); "
                                    "json.load(open(sys.argv[1], encoding=\"utf-8\")); "
                                    "print(time.perf_counter()-t)' '" + datei.string() + "'");
  // For comparison only: file reading included and every run in a fresh
  // process, as Python's runs are, so first-touch memory costs count too.
  const double frisch = MedianSekunden("'" + velmar::system::EigenerPfad().value_or(argv[0]).string() +
                                       "' --einmal '" + datei.string() + "'");
  fs::remove(datei);
  if (*std::min_element(unsere.begin(), unsere.end()) < 0 || sie < 0 || frisch < 0) {
    std::fprintf(stderr, "Ein Lauf scheiterte.\n");
    return 1;
  }

  const double wir = Median(unsere);
  std::printf("Manifest: 2 RIDs × %zu Dateien, %.1f MB; je Median aus %d Läufen\n", DateienJeRid,
              static_cast<double>(text.size()) / 1e6, Laeufe);
  std::printf("python3 json.load (Datei lesen, parsen, freigeben):                %8.2f ms\n", sie * 1e3);
  std::printf("Fassungsmanifest::Lies (parsen, alle Prüfungen, freigeben):        %8.2f ms  %.2f × Python"
              " (Ziel: höchstens 0.50) – %s\n",
              wir * 1e3, wir / sie, wir <= 0.5 * sie ? "erreicht" : "verfehlt");
  std::printf("  dasselbe mit Datei lesen, je Lauf ein frischer Prozess:         %8.2f ms  %.2f × Python"
              " (Ziel: höchstens 1.00) – %s\n",
              frisch * 1e3, frisch / sie, frisch <= sie ? "erreicht" : "verfehlt");
  return 0;
}
