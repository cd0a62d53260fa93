// Installing a 256 MiB package of 2,000 files over HTTPS from nginx on 127.0.0.1:
// "velmar --installiere studio --quelle URL --desktop" in a fresh home, from the
// command to the installed version with its shortcuts, beside
// `curl -o PKG URL && sha256sum PKG && unzip -q PKG -d DIR` on the same package
// from the same server in the same run. Goal: at most 1.2 × the baseline.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Entwicklungswurzel.h"
#include "Global.Paketvertrag/Namen.h"
#include "Kindlauf.h"
#include "Plattform/System.h"
#include "Plattform/Zieldatei.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"

namespace {

namespace fs = std::filesystem;
using velmar::bench::Kindlauf;

// The product's 1,998 filler files share this size by integer division: 268,435,456 / 1,998 gives
// 134,352 bytes each, so together they come 160 bytes short of the full figure.
constexpr std::uint64_t Groesse = 256ull * 1024 * 1024;
constexpr int Dateien = 2000;  // the two required programs among them
constexpr int Laeufe = 3;
constexpr double Ziel = 1.2;

// Random-looking bytes: nothing on the way profits from compressing them.
void SchreibeZufall(const fs::path& datei, std::uint64_t bytes, std::uint64_t& x) {
  velmar::dateien::Zieldatei ziel(datei);
  std::vector<std::uint64_t> block(64 * 1024 / 8);
  // Each pass refills the whole 64 KiB block, but the last one writes just what is left: a file of
  // 134,352 bytes is written as 65,536, 65,536 and 3,280 bytes. With zero bytes asked for, the
  // loop is skipped.
  for (std::uint64_t geschrieben = 0; geschrieben < bytes;) {
    for (auto& wert : block) {
      // The caller's x carries on from file to file, so the files differ from one another. It must
      // start nonzero, because these shifts and XORs turn zero into zero again and the payload
      // would then compress.
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      wert = x;
    }
    const std::uint64_t stueck = std::min<std::uint64_t>(bytes - geschrieben, block.size() * 8);
    ziel.Schreibe({reinterpret_cast<const char*>(block.data()), stueck});
    geschrieben += stueck;
  }
  ziel.Schliesse();
}

// A version of "studio": its two required programs and 1,998 files of 256 MiB in all.
void BaueProdukt(const fs::path& ordner) {
  fs::create_directories(ordner / "host");
  for (const fs::path& programm : {ordner / "Velmar.Studio.App", ordner / "host" / "Velmar.Studio.Host"}) {
    velmar::dateien::Zieldatei ziel(programm);
    ziel.Schreibe("#!/bin/sh\nexit 0\n");
    ziel.Schliesse();
    fs::permissions(programm, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }
  // A fixed seed gives the same bytes in every run of the benchmark.
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < Dateien - 2; ++i) {
    // A hundred files go into each folder, so the last index, 1997, becomes teil19/datei1997.bin.
    // The check after an installation looks for that very path, so both must change together.
    const fs::path datei = ordner / ("teil" + std::to_string(i / 100)) / ("datei" + std::to_string(i) + ".bin");
    fs::create_directories(datei.parent_path());
    SchreibeZufall(datei, Groesse / (Dateien - 2), x);
  }
}

// A program with its arguments, its output thrown away; true when it exited with 0.
bool Still(const std::vector<std::string>& argumente) { return velmar::bench::Still(argumente).gut; }

}  // namespace

int main() {
  // The first preparation step below hands the root's private key to the package tool. A build
  // without one ends here with 0, so the skip does not count as a failure.
  if (!velmar::entwicklung::HatWurzelSchluessel) {
    std::printf("Übersprungen: dieser Bau trägt die Wurzel eines Herstellers.\n");
    return 0;
  }
  const fs::path bau = velmar::system::EigenerPfad()->parent_path().parent_path();
  const fs::path starter = bau / "velmar", werkzeug = bau / "velmar-paket";
  velmar::test::TempOrdner arbeit;
  const fs::path quelle = arbeit / "quelle", pki = arbeit / "pki", paket = arbeit / "studio.paket";
  const std::string rid = velmar::aktualisierung::Rid::Eigene();

  BaueProdukt(arbeit / "produkt");
  // The order matters, since each step uses what the one before left behind: keys and
  // certificates, the package signed with them, then the published source. The chain stops at the
  // first step that fails.
  const bool bereit =
      Still({werkzeug.string(), "schluessel", pki.string(), "--wurzel-schluessel",
             velmar::entwicklung::WurzelSchluessel, "--wurzel-zertifikat", velmar::entwicklung::WurzelZertifikat}) &&
      Still({werkzeug.string(), "baue", (arbeit / "produkt").string(), paket.string(), "--schluessel",
             (pki / "codesignatur.key").string(), "--zertifikat", (pki / "codesignatur.pem").string()}) &&
      Still({werkzeug.string(), "veroeffentliche", quelle.string(), paket.string(), "--fassung", "1.0.0.0", "--rid",
             rid, "--ziel"});
  if (!bereit) {
    std::fprintf(stderr, "Die Quelle liess sich nicht anlegen.\n");
    return 1;
  }
  velmar::test::Nginx server(quelle);
  const std::string adresse = server.Https("/");
  // The baseline fetches the very package that was published above, so both sides transfer the
  // same file.
  const std::string paketadresse = server.Https("/fassungen/1.0.0.0/" + rid + ".paket");
  const fs::path ca = server.Zertifizierungsstelle();

  std::vector<Kindlauf> unsere, basis;
  for (int lauf = 0; lauf < Laeufe; ++lauf) {
    const fs::path heim = arbeit / ("heim" + std::to_string(lauf));
    fs::create_directories(heim / "laufzeit");
    // The XDG base directory rules demand that the runtime directory be open to its owner alone,
    // mode 0700.
    fs::permissions(heim / "laufzeit", fs::perms::owner_all);
    // The launcher set up beforehand, as a user has it; then the install alone is timed.
    const std::string umgebung = "HOME=" + heim.string() + " XDG_DATA_HOME=" + (heim / "daten").string() +
                                 " XDG_CONFIG_HOME=" + (heim / "konfiguration").string() +
                                 " XDG_RUNTIME_DIR=" + (heim / "laufzeit").string() + " SSL_CERT_FILE=" + ca.string();
    const fs::path installiert = heim / "daten" / "Velmar" / "velmar";
    if (!Still({"sh", "-c", "env " + umgebung + " \"$0\" --einrichten 2>/dev/null", starter.string()})) {
      std::fprintf(stderr, "Das Einrichten ist misslungen.\n");
      return 1;
    }
    // With exec, the shell and then env are replaced by the launcher instead of waiting beside it
    // as parents.
    Kindlauf l = velmar::bench::Programmlauf(
        {"sh", "-c", "exec env " + umgebung + " \"$0\" --installiere studio --quelle \"$1\" --desktop 2>/dev/null",
         installiert.string(), adresse});
    // Exit code 0 is not enough: the desktop shortcut and the last filler file must exist too.
    l.gut = l.gut && fs::exists(heim / "Desktop" / "velmar-studio.desktop") &&
            fs::exists(heim / "daten" / "Velmar" / "produkte" / "studio" / "fassungen" / "1.0.0.0" / "teil19" /
                       "datei1997.bin");
    unsere.push_back(l);
    fs::remove_all(heim);

    const fs::path pkg = arbeit / "pkg.paket", ziel = arbeit / "entpackt";
    // Joined by &&, a failure in any of the three steps makes the whole baseline run fail.
    Kindlauf b = velmar::bench::Programmlauf(
        {"sh", "-c",
         "curl -s --cacert \"$0\" -o \"$1\" \"$2\" && sha256sum \"$1\" >/dev/null && unzip -q \"$1\" -d \"$3\"",
         ca.string(), pkg.string(), paketadresse, ziel.string()});
    basis.push_back(b);
    // Files left over from this round would make unzip ask before overwriting them in the next.
    fs::remove_all(ziel);
    fs::remove(pkg);
  }
  // One failed run on either side ends the benchmark before the medians, as the time of a broken
  // run would distort them.
  for (const auto& l : unsere)
    if (!l.gut) {
      std::fprintf(stderr, "Eine Installation ist misslungen.\n");
      return 1;
    }
  for (const auto& l : basis)
    if (!l.gut) {
      std::fprintf(stderr, "Ein Lauf der Basis ist misslungen.\n");
      return 1;
    }
  const Kindlauf u = velmar::bench::Median(unsere), b = velmar::bench::Median(basis);
  std::printf("Installation über HTTPS von nginx auf 127.0.0.1: %d Dateien, %llu MiB (Median von %d Läufen)\n",
              Dateien, static_cast<unsigned long long>(Groesse >> 20), Laeufe);
  std::printf("  velmar --installiere studio --desktop:        %6.2f s\n", u.sekunden);
  std::printf("  curl -o && sha256sum && unzip -q (Basis):     %6.2f s\n", b.sekunden);
  // With 5.0 s for the baseline, 5.5 s gives 1.10 and keeps the goal, while 6.5 s gives 1.30 and
  // misses it. A miss changes the printed word, not the exit code.
  const double verhaeltnis = u.sekunden / b.sekunden;
  std::printf("  Verhältnis: %.2f (Ziel: höchstens %.1f) %s\n", verhaeltnis, Ziel,
              verhaeltnis <= Ziel ? "eingehalten" : "VERFEHLT");
  return 0;
}
