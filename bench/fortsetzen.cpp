// A 256 MiB package over HTTPS from nginx on 127.0.0.1 whose connection breaks at
// 90 %: "velmar --installiere studio --quelle URL --desktop" in a fresh home, one
// command, beside what a download that starts over costs (`curl -o` twice, the
// first one broken at the same byte). A relay between client and nginx breaks the
// first connection and counts the bytes that reached the client. Goal: at most
// 1.12 × the package in all, the install complete in one command (today 1.9 ×).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Entwicklungswurzel.h"
#include "Global.Paketvertrag/Namen.h"
#include "Kindlauf.h"
#include "Plattform/System.h"
#include "Plattform/Zieldatei.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/Rohserver.h"
#include "Testhilfe/TempOrdner.h"

namespace {

namespace fs = std::filesystem;
using velmar::bench::Kindlauf;

constexpr std::uint64_t Groesse = 256ull * 1024 * 1024;
constexpr int Dateien = 200;  // the two required programs among them
constexpr double Bruch = 0.9;
constexpr double Ziel = 1.12;

// Random-looking bytes: nothing on the way profits from compressing them.
void SchreibeZufall(const fs::path& datei, std::uint64_t bytes, std::uint64_t& x) {
  velmar::dateien::Zieldatei ziel(datei);
  std::vector<std::uint64_t> block(64 * 1024 / 8);
  for (std::uint64_t geschrieben = 0; geschrieben < bytes;) {
    for (auto& wert : block) {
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

// A version of "studio": its two required programs and 198 files of 256 MiB in all.
void BaueProdukt(const fs::path& ordner) {
  fs::create_directories(ordner / "host");
  for (const fs::path& programm : {ordner / "Velmar.Studio.App", ordner / "host" / "Velmar.Studio.Host"}) {
    velmar::dateien::Zieldatei ziel(programm);
    ziel.Schreibe("#!/bin/sh\nexit 0\n");
    ziel.Schliesse();
    fs::permissions(programm, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < Dateien - 2; ++i)
    SchreibeZufall(ordner / ("datei" + std::to_string(i) + ".bin"), Groesse / (Dateien - 2), x);
}

bool Still(const std::vector<std::string>& argumente) {
  std::vector<std::string> sh{"sh", "-c", "\"$@\" >/dev/null", "sh"};
  sh.insert(sh.end(), argumente.begin(), argumente.end());
  return velmar::bench::Programmlauf(sh).gut;
}

// Passes connections on to nginx's https port; the first one breaks after `bruch`
// bytes towards the client. Counts the bytes that reached the client, to be read
// once the relay is gone (its last connection ended).
struct Zaehlung {
  std::mutex sperre;
  bool erste = true;
  std::uint64_t gesendet = 0;
};

std::unique_ptr<velmar::test::Rohserver> Relais(int ziel, std::uint64_t bruch, Zaehlung& zaehlung) {
  return std::make_unique<velmar::test::Rohserver>([ziel, bruch, &zaehlung](velmar::test::Rohverbindung& v) {
    std::uint64_t frei = UINT64_MAX;
    {
      const std::lock_guard sperre(zaehlung.sperre);
      if (zaehlung.erste) frei = bruch;
      zaehlung.erste = false;
    }
    std::uint64_t gesendet = 0;
    v.Leite(ziel, "", frei, &gesendet);
    const std::lock_guard sperre(zaehlung.sperre);
    zaehlung.gesendet += gesendet;
  });
}

std::string Adresse(const velmar::test::Rohserver& relais, const std::string& pfad) {
  return "https://127.0.0.1:" + std::to_string(relais.Port()) + pfad;
}

}  // namespace

int main() {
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
  const double paketbytes = static_cast<double>(fs::file_size(paket));
  const auto bruch = static_cast<std::uint64_t>(paketbytes * Bruch);
  const velmar::test::Nginx server(quelle);
  const fs::path ca = server.Zertifizierungsstelle();

  // One install command over a connection that breaks at 90 %.
  const fs::path heim = arbeit / "heim";
  fs::create_directories(heim / "laufzeit");
  fs::permissions(heim / "laufzeit", fs::perms::owner_all);
  const std::string umgebung = "HOME=" + heim.string() + " XDG_DATA_HOME=" + (heim / "daten").string() +
                               " XDG_CONFIG_HOME=" + (heim / "konfiguration").string() +
                               " XDG_RUNTIME_DIR=" + (heim / "laufzeit").string() + " SSL_CERT_FILE=" + ca.string();
  if (!Still({"sh", "-c", "env " + umgebung + " \"$0\" --einrichten 2>/dev/null", starter.string()})) {
    std::fprintf(stderr, "Das Einrichten ist misslungen.\n");
    return 1;
  }
  Zaehlung unsere;
  auto relais = Relais(server.HttpsPort(), bruch, unsere);
  Kindlauf installation = velmar::bench::Programmlauf(
      {"sh", "-c", "exec env " + umgebung + " \"$0\" --installiere studio --quelle \"$1\" --desktop 2>/dev/null",
       (heim / "daten" / "Velmar" / "velmar").string(), Adresse(*relais, "/")});
  installation.gut = installation.gut && fs::exists(heim / "Desktop" / "velmar-studio.desktop") &&
                     fs::exists(heim / "daten" / "Velmar" / "produkte" / "studio" / "fassungen" / "1.0.0.0" /
                                "datei197.bin");
  relais.reset();
  if (!installation.gut) {
    std::fprintf(stderr, "Die Installation ist misslungen (ein Befehl).\n");
    return 1;
  }

  // Today's cost: a download that starts over, the first try broken at the same byte.
  Zaehlung basis;
  relais = Relais(server.HttpsPort(), bruch, basis);
  const fs::path pkg = arbeit / "pkg.paket";
  const std::string paketadresse = Adresse(*relais, "/fassungen/1.0.0.0/" + rid + ".paket");
  const std::vector<std::string> curl{"curl", "-s", "--cacert", ca.string(), "-o", pkg.string(), paketadresse};
  const bool ersterGebrochen = !velmar::bench::Programmlauf(curl).gut;
  const Kindlauf zweiter = velmar::bench::Programmlauf(curl);
  relais.reset();
  if (!ersterGebrochen || !zweiter.gut || fs::file_size(pkg) != fs::file_size(paket)) {
    std::fprintf(stderr, "Die Basis ist misslungen.\n");
    return 1;
  }

  const double wir = static_cast<double>(unsere.gesendet) / paketbytes;
  const double sie = static_cast<double>(basis.gesendet) / paketbytes;
  std::printf("Abgerissene Verbindung bei %.0f %% eines Pakets von %.0f MiB, HTTPS von nginx auf 127.0.0.1\n",
              Bruch * 100, paketbytes / (1024.0 * 1024.0));
  std::printf("  velmar --installiere (ein Befehl, %.2f s):  %5.2f × das Paket gesendet\n", installation.sekunden, wir);
  std::printf("  curl -o, neu begonnen (Basis):            %5.2f × das Paket gesendet\n", sie);
  std::printf("  Ziel: höchstens %.2f × %s\n", Ziel, wir <= Ziel ? "eingehalten" : "VERFEHLT");
  return 0;
}
