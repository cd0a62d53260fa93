// Chunk-level delta of a file-by-file update, from nginx on 127.0.0.1 over HTTPS: a
// product of 256 MiB (a 64 MiB file, a 16 MiB file and 1,000 files of 176 KiB) whose
// next version has 1 MiB inserted in the middle of the 64 MiB file and 4 KiB changed
// in place in the 16 MiB one. Printed beside their baselines (median of 3 runs):
// - the bytes the server sends for the update, maps included (goal at most 3 MiB),
//   beside the same update from a source without maps (the changed files whole);
// - the time of the update with maps beside the one without (goal at most 1.0 ×),
//   and the speed of cutting a file into pieces;
// - "velmar-paket veroeffentliche --einzeldateien" with maps beside the same with
//   --ohne-stuecke (goal at most 1.3 ×).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Entwicklungswurzel.h"
#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Global.Aktualisierung/Ablage/Stueckelung.h"
#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"
#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"
#include "Kindlauf.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/System.h"
#include "Plattform/Zieldatei.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"

namespace {

namespace fs = std::filesystem;
using namespace velmar::aktualisierung;
using Uhr = std::chrono::steady_clock;

constexpr int Laeufe = 3;
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr double ZielBytes = 3.0 * MiB;
constexpr double ZielZeit = 1.0;
constexpr double ZielVeroeffentlichung = 1.3;

std::string Zufall(std::uint64_t n, std::uint64_t& x) {
  std::string bytes(n, '\0');
  for (std::uint64_t i = 0; i + 8 <= n; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::copy_n(reinterpret_cast<const char*>(&x), 8, bytes.data() + i);
  }
  return bytes;
}

void Schreibe(const fs::path& datei, std::string_view bytes) {
  fs::create_directories(datei.parent_path());
  velmar::dateien::Zieldatei ziel(datei);
  ziel.Schreibe(bytes);
  ziel.Schliesse();
}

// Both versions of the product.
void BaueProdukte(const fs::path& eins, const fs::path& zwei) {
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (const fs::path& ordner : {eins, zwei}) {
    Schreibe(ordner / "App", "#!/bin/sh\nexit 0\n");
    fs::permissions(ordner / "App", fs::perms::owner_all);
  }
  std::string gross = Zufall(64 * MiB, x), mittel = Zufall(16 * MiB, x);
  Schreibe(eins / "daten/gross.bin", gross);
  Schreibe(eins / "mittel.bin", mittel);
  gross.insert(32 * MiB, Zufall(MiB, x));
  const std::string neu = Zufall(4096, x);
  std::copy(neu.begin(), neu.end(), mittel.begin() + 8 * MiB);
  Schreibe(zwei / "daten/gross.bin", gross);
  Schreibe(zwei / "mittel.bin", mittel);
  for (int i = 0; i < 1000; ++i) {
    const std::string inhalt = Zufall(176 * 1024, x);
    const std::string name = "teil" + std::to_string(i / 100) + "/datei" + std::to_string(i) + ".bin";
    Schreibe(eins / name, inhalt);
    Schreibe(zwei / name, inhalt);
  }
}

double Median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

const char* Urteil(bool erreicht) { return erreicht ? "erreicht" : "VERFEHLT"; }

AblageVorgaben Vorgaben(const fs::path& ort) {
  AblageVorgaben v;
  v.Ort = ort.string();
  v.Rid = "linux-x64";
  v.Hauptprogramm = "App";
  v.GanzerOrdner = true;
  // The signature is checked by the benchmarks of the check; here only the bytes count.
  v.Pruefung = [](Paketdatei&, const FassungsAuftrag&, const std::string&, const std::string&) {
    return velmar::Fehlermeldung();
  };
  return v;
}

struct Lauf {
  bool gut = false;
  double sekunden = 0;
  std::uint64_t bytes = 0;  // sent by the server for the update, its package aside
};

// Version 1 from the folder, then version 2 from the server, timed from the
// package's download to the finished version.
Lauf Aktualisiere(const fs::path& ort, const fs::path& quellordner, const velmar::test::Nginx& server) {
  fs::remove_all(ort);
  const Ablage ablage(Vorgaben(ort));
  fs::create_directories(ort);
  const fs::path paket = ort / "laden.paket";
  {
    OrdnerQuelle ordner(quellordner);
    const Zielantwort ziel = ordner.ZielAsync("linux-x64", {});
    FassungsAuftrag eins = *ziel.Auftrag;
    eins.Fassung = "1.0.0.0";
    eins.Url = "fassungen/1.0.0.0/linux-x64.manifest.paket";
    if (!ordner.HolenAsync(eins.Url, paket, {})) return {};
    eins.Sha256 = ShaAsync(paket, {});
    if (ablage.AufnehmenAsync(paket, eins, ordner, {})) return {};
  }
  server.WarteAufAnfragen(server.Anfragen() + 1, {}, std::chrono::milliseconds(200));
  const std::uint64_t vorher = server.Bytes();
  Lauf lauf;
  HttpsQuelle https(server.Https("/"), HttpsTransport{.Zertifikate = server.Zertifizierungsstelle()});
  const auto anfang = Uhr::now();
  const Zielantwort ziel = https.ZielAsync("linux-x64", {});
  if (!ziel.Auftrag || !https.HolenAsync(ziel.Auftrag->Url, paket, {})) return {};
  const std::optional<std::string> fehler = ablage.AufnehmenAsync(paket, *ziel.Auftrag, https, {});
  lauf.sekunden = std::chrono::duration<double>(Uhr::now() - anfang).count();
  if (fehler) {
    std::fprintf(stderr, "%s\n", fehler->c_str());
    return {};
  }
  const std::uint64_t paketbytes = fs::file_size(paket);
  server.WarteAufAnfragen(server.Anfragen() + 1, {}, std::chrono::milliseconds(300));
  lauf.bytes = server.Bytes() - vorher - paketbytes;
  lauf.gut = true;
  return lauf;
}

}  // namespace

int main() {
  if (!velmar::entwicklung::HatWurzelSchluessel) {
    std::printf("Übersprungen: dieser Bau trägt die Wurzel eines Herstellers.\n");
    return 0;
  }
  const fs::path bau = velmar::system::EigenerPfad()->parent_path().parent_path();
  const std::string werkzeug = (bau / "velmar-paket").string();
  velmar::test::TempOrdner arbeit;
  const fs::path eins = arbeit / "eins", zwei = arbeit / "zwei", pki = arbeit / "pki";
  BaueProdukte(eins, zwei);
  const std::vector<std::string> schluessel{werkzeug, "schluessel", pki.string(), "--wurzel-schluessel",
                                            velmar::entwicklung::WurzelSchluessel, "--wurzel-zertifikat",
                                            velmar::entwicklung::WurzelZertifikat};
  if (!velmar::bench::Still(schluessel).gut) {
    std::fprintf(stderr, "Keine Schlüssel.\n");
    return 1;
  }
  const auto veroeffentliche = [&](const fs::path& quelle, const fs::path& ordner, const std::string& fassung,
                                   bool karten) {
    std::vector<std::string> befehl{werkzeug, "veroeffentliche", quelle.string(), ordner.string(), "--einzeldateien",
                                    "--fassung", fassung, "--rid", "linux-x64", "--produkt", "studio", "--ziel",
                                    "--schluessel", (pki / "codesignatur.key").string(), "--zertifikat",
                                    (pki / "codesignatur.pem").string()};
    if (!karten) befehl.push_back("--ohne-stuecke");
    return velmar::bench::Still(befehl);
  };

  // The publisher, on version 1 into empty sources.
  std::vector<double> mit, ohne;
  for (int lauf = 0; lauf < Laeufe; ++lauf) {
    for (const bool karten : {false, true}) {
      const fs::path quelle = arbeit / "probe";
      fs::remove_all(quelle);
      const velmar::bench::Kindlauf l = veroeffentliche(quelle, eins, "1.0.0.0", karten);
      if (!l.gut) return 1;
      (karten ? mit : ohne).push_back(l.sekunden);
    }
  }
  fs::remove_all(arbeit / "probe");

  const fs::path quelleMit = arbeit / "mit", quelleOhne = arbeit / "ohne";
  for (const auto& [quelle, karten] : {std::pair{quelleMit, true}, std::pair{quelleOhne, false}}) {
    if (!veroeffentliche(quelle, eins, "1.0.0.0", karten).gut || !veroeffentliche(quelle, zwei, "1.0.0.1", karten).gut)
      return 1;
  }
  const velmar::test::Nginx serverMit(quelleMit), serverOhne(quelleOhne);
  std::vector<Lauf> delta, ganz;
  for (int lauf = 0; lauf < Laeufe; ++lauf) {
    delta.push_back(Aktualisiere(arbeit / "ablage", quelleMit, serverMit));
    ganz.push_back(Aktualisiere(arbeit / "ablage", quelleOhne, serverOhne));
  }
  for (const auto* reihe : {&delta, &ganz})
    for (const Lauf& l : *reihe)
      if (!l.gut) return 1;

  // Cutting the installed 64 MiB file, as the launcher does before it asks for ranges.
  std::vector<double> schnitte;
  const fs::path gross = eins / "daten/gross.bin";
  for (int lauf = 0; lauf < Laeufe; ++lauf) {
    const auto anfang = Uhr::now();
    const velmar::dateien::Deskriptor d = velmar::dateien::OeffneZumLesen(gross);
    Stueckelung::VonDatei(d, gross, false, {});
    schnitte.push_back(std::chrono::duration<double>(Uhr::now() - anfang).count());
  }

  const auto zeiten = [](const std::vector<Lauf>& reihe) {
    std::vector<double> w;
    for (const Lauf& l : reihe) w.push_back(l.sekunden);
    return Median(w);
  };
  const auto bytes = [](const std::vector<Lauf>& reihe) {
    std::uint64_t b = 0;
    for (const Lauf& l : reihe) b = std::max(b, l.bytes);
    return static_cast<double>(b);
  };
  const double tDelta = zeiten(delta), tGanz = zeiten(ganz), bDelta = bytes(delta), bGanz = bytes(ganz);
  const double tMit = Median(mit), tOhne = Median(ohne);
  std::printf("Aktualisierung Datei für Datei über HttpsQuelle von nginx auf 127.0.0.1: 1 MiB mitten in eine "
              "64-MiB-Datei eingefügt, 4 KiB einer 16-MiB-Datei geändert (256 MiB, 1.002 Dateien; Median von %d)\n",
              Laeufe);
  std::printf("  gesendete Bytes mit Stückkarten:  %8.2f MiB (Ziel höchstens %.0f MiB) %s\n", bDelta / MiB,
              ZielBytes / MiB, Urteil(bDelta <= ZielBytes));
  std::printf("    ohne Stückkarten (Basis):       %8.2f MiB\n", bGanz / MiB);
  std::printf("  Zeit mit Stückkarten:             %8.3f s = %.2f × ohne (Ziel höchstens %.1f) %s\n", tDelta,
              tDelta / tGanz, ZielZeit, Urteil(tDelta / tGanz <= ZielZeit));
  std::printf("    ohne Stückkarten (Basis):       %8.3f s\n", tGanz);
  std::printf("  Stückelung der installierten 64-MiB-Datei: %.1f MB/s (%.3f s)\n",
              64.0 * MiB / 1e6 / Median(schnitte), Median(schnitte));
  std::printf("  veroeffentliche --einzeldateien mit Stückkarten: %6.2f s = %.2f × ohne (Ziel höchstens %.1f) %s\n",
              tMit, tMit / tOhne, ZielVeroeffentlichung, Urteil(tMit / tOhne <= ZielVeroeffentlichung));
  std::printf("    mit --ohne-stuecke (Basis):                    %6.2f s\n", tOhne);
  return 0;
}
