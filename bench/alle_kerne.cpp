// Check, install and update at the speed of the hardware, on a text-like product
// (1,990 files that pack about 2:1, Textprodukt) of 64, 128 and 256 MiB, each
// figure beside its baseline in the same run, on 4 cores (`taskset -c 0-3`, for
// the program and its baseline alike) and on every core of the machine:
//  1. the check of the trusted package (a process that runs Paketsignatur::Pruefe
//     with the built-in root) beside `unzip -p PKG | sha256sum`; goals ≤ 0.30 on
//     4 cores and ≤ 0.15 on 15, peak resident memory ≤ 16 MiB + 4 MiB per core;
//  2. "velmar --installiere studio --quelle https://…" from nginx on 127.0.0.1,
//     command to done, beside `curl -o PKG && sha256sum PKG && unzip -q PKG`;
//     goals ≤ 0.6 on 4 cores and ≤ 0.30 on 15, peak ≤ 64 MiB;
//  3. the same install from a folder source beside `cp -r` of the product;
//     goal ≤ 3 on 15 cores;
//  4. a package whose signature does not verify refused in < 5 ms, with TZ set
//     and without (the process does not settle its time zone).
// Every row gives the medians, the cores kept busy (processor over wall time)
// of both sides and the peak memory; the intake's stages (the package's SHA-256,
// the check with its one unpacking pass, the whole intake) are timed in a process
// of their own under the same cores.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Entwicklungswurzel.h"
#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Pakete/Paketpruefungen.h"
#include "Global.Pakete/Paketsignatur.h"
#include "Global.Paketvertrag/Namen.h"
#include "Kindlauf.h"
#include "Plattform/Sha256.h"
#include "Plattform/System.h"
#include "Textprodukt.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"

namespace {

namespace fs = std::filesystem;
using namespace velmar;
using bench::Kindlauf;
using Uhr = std::chrono::steady_clock;

constexpr int Laeufe = 5;
constexpr int Installationen = 3;
constexpr int Ablehnungen = 21;

double Ms(Uhr::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

// A program with its arguments, output thrown away; true when it exited with 0.
bool Still(const std::vector<std::string>& argumente) {
  std::vector<std::string> sh{"sh", "-c", "\"$@\" >/dev/null 2>&1", "sh"};
  sh.insert(sh.end(), argumente.begin(), argumente.end());
  return bench::Programmlauf(sh).gut;
}

// The output of a program (with its arguments) and its end.
test::Kind::Ende Ausgabe(const std::vector<std::string>& argumente) {
  test::Kind kind(test::Aufruf{.argumente = argumente, .ausgabe = test::Aufruf::Ausgabe::NurAusgabe});
  return kind.Warte();
}

// ---- The children: measured work in a process of its own ----

// One check of the package with the built-in root; its time is the process's.
int Pruefling(const fs::path& paket) {
  const pakete::Vertrauen vertrauen = pakete::Vertrauen::Velmar();
  const auto anfang = Uhr::now();
  const pakete::Pruefergebnis ergebnis = pakete::Paketsignatur::Pruefe(paket, vertrauen);
  if (ergebnis.Vertrauenswuerdig()) return 0;
  std::fprintf(stderr, "%.2f ms: %s\n", Ms(Uhr::now() - anfang), ergebnis.Grund.value_or("").c_str());
  return 1;
}

// The refusal of a forged package, the median of many, in ms.
int Ablehner(const fs::path& paket) {
  const pakete::Vertrauen vertrauen = pakete::Vertrauen::Velmar();
  std::vector<double> zeiten;
  for (int i = 0; i < Ablehnungen; ++i) {
    const auto anfang = Uhr::now();
    const pakete::Pruefergebnis ergebnis = pakete::Paketsignatur::Pruefe(paket, vertrauen);
    zeiten.push_back(Ms(Uhr::now() - anfang));
    if (ergebnis.Vertrauenswuerdig()) return 1;
  }
  std::printf("%.3f\n", Median(zeiten));
  return 0;
}

// The intake's stages: the package's SHA-256 alone, then an intake with the
// maker's check, the check (and its unpacking) timed inside it; in ms.
int Stufen(const fs::path& paket, const fs::path& ablageOrt) {
  const auto anfang = Uhr::now();
  const std::string sha = Sha256::VonDatei(paket);
  const double shaMs = Ms(Uhr::now() - anfang);
  const aktualisierung::Paketpruefung velmar = pakete::Paketpruefungen::Velmar();
  double pruefMs = 0;
  aktualisierung::AblageVorgaben v;
  v.Ort = ablageOrt.string();
  v.Rid = aktualisierung::Rid::Eigene();
  v.Hauptprogramm = "Velmar.Studio.App";
  v.GanzerOrdner = true;
  v.Pruefung = [&](aktualisierung::Paketdatei& datei, const aktualisierung::FassungsAuftrag& a,
                   const std::string& rid, const std::string& summe) {
    const auto beginn = Uhr::now();
    auto urteil = velmar(datei, a, rid, summe);
    pruefMs = Ms(Uhr::now() - beginn);
    return urteil;
  };
  aktualisierung::FassungsAuftrag auftrag;
  auftrag.Fassung = "1.0.0.0";
  auftrag.Sha256 = sha;
  const auto start = Uhr::now();
  const Fehlermeldung fehler = aktualisierung::Ablage(v).AufnehmenAsync(paket, auftrag, {});
  const double ganzMs = Ms(Uhr::now() - start);
  if (fehler) {
    std::fprintf(stderr, "%s\n", fehler.Text().c_str());
    return 1;
  }
  std::printf("%.1f %.1f %.1f\n", shaMs, pruefMs, ganzMs);
  return 0;
}

// ---- The rows ----

struct Zeile {
  Kindlauf unsere, basis;
  double Verhaeltnis() const { return unsere.sekunden / basis.sekunden; }
};

Zeile Vergleiche(int laeufe, const std::function<Kindlauf()>& unsere, const std::function<Kindlauf()>& basis) {
  std::vector<Kindlauf> u, b;
  for (int i = 0; i < laeufe; ++i) {
    u.push_back(unsere());
    b.push_back(basis());
    if (!u.back().gut || !b.back().gut) {
      std::fprintf(stderr, "Ein Lauf ist misslungen.\n");
      std::exit(1);
    }
  }
  return {bench::Median(u), bench::Median(b)};
}

void Drucke(const char* was, const char* basisName, const Zeile& z, double ziel, double speicherZiel) {
  const double v = z.Verhaeltnis();
  std::printf("  %-30s %7.3f s (%4.1f Kerne, %6.1f MiB)  %-26s %7.3f s (%4.1f Kerne)  Verhältnis %.2f",
              was, z.unsere.sekunden, z.unsere.Kerne(), z.unsere.spitzeMiB, basisName, z.basis.sekunden,
              z.basis.Kerne(), v);
  if (ziel > 0) std::printf(" (Ziel ≤ %.2f %s)", ziel, v <= ziel ? "eingehalten" : "VERFEHLT");
  if (speicherZiel > 0)
    std::printf(" Speicher %s", z.unsere.spitzeMiB <= speicherZiel ? "eingehalten" : "VERFEHLT");
  std::printf("\n");
}

std::vector<std::string> Mit(const std::vector<std::string>& vorne, std::vector<std::string> befehl) {
  befehl.insert(befehl.begin(), vorne.begin(), vorne.end());
  return befehl;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--pruefe") return Pruefling(argv[2]);
  if (argc == 3 && std::string_view(argv[1]) == "--ablehne") return Ablehner(argv[2]);
  if (argc == 4 && std::string_view(argv[1]) == "--stufen") return Stufen(argv[2], argv[3]);
  if (!entwicklung::HatWurzelSchluessel) {
    std::printf("Übersprungen: dieser Bau trägt die Wurzel eines Herstellers.\n");
    return 0;
  }
  const fs::path selbst = *system::EigenerPfad();
  const fs::path bau = selbst.parent_path().parent_path();
  const fs::path starter = bau / "velmar", werkzeug = bau / "velmar-paket";
  const std::string rid = aktualisierung::Rid::Eigene();
  test::TempOrdner arbeit;
  const fs::path pki = arbeit / "pki";
  if (!Still({werkzeug.string(), "schluessel", pki.string(), "--wurzel-schluessel", entwicklung::WurzelSchluessel,
              "--wurzel-zertifikat", entwicklung::WurzelZertifikat})) {
    std::fprintf(stderr, "Die Schlüssel liessen sich nicht anlegen.\n");
    return 1;
  }
  const auto baue = [&](const fs::path& produkt, const fs::path& paket) {
    return Still({werkzeug.string(), "baue", produkt.string(), paket.string(), "--schluessel",
                  (pki / "codesignatur.key").string(), "--zertifikat", (pki / "codesignatur.pem").string()});
  };
  const std::size_t alle = system::Kerne();
  std::printf("Textartiges Produkt (%d Dateien), %zu Kerne der Maschine, Mediane von %d (Installationen %d) Läufen\n",
              bench::Textprodukt::Dateien, alle, Laeufe, Installationen);

  for (const std::uint64_t mib : {64u, 128u, 256u}) {
    const fs::path produkt = arbeit / "produkt", quelle = arbeit / "quelle", paket = arbeit / "studio.paket";
    fs::remove_all(produkt);
    fs::remove_all(quelle);
    // A little below the size, so that the 256 MiB product keeps the package limit.
    bench::Textprodukt::Baue(produkt, (mib << 20) - 4096);
    if (!baue(produkt, paket) ||
        !Still({werkzeug.string(), "veroeffentliche", quelle.string(), paket.string(), "--fassung", "1.0.0.0",
                "--rid", rid, "--ziel"})) {
      std::fprintf(stderr, "Die Quelle liess sich nicht anlegen.\n");
      return 1;
    }
    std::printf("\n%llu MiB entpackt, Paket %.1f MiB (gepackt %.2f:1)\n", static_cast<unsigned long long>(mib),
                static_cast<double>(fs::file_size(paket)) / 1048576.0,
                static_cast<double>(mib << 20) / static_cast<double>(fs::file_size(paket)));
    test::Nginx server(quelle);
    const std::string adresse = server.Https("/");
    const std::string paketadresse = server.Https("/fassungen/1.0.0.0/" + rid + ".paket");
    const fs::path ca = server.Zertifizierungsstelle();
    Still({"sh", "-c", "cat \"$0\" > /dev/null", paket.string()});  // into the page cache

    for (const std::size_t kerne : {std::size_t{4}, alle}) {
      if (kerne > alle) continue;
      const std::vector<std::string> vorne =
          kerne < alle ? std::vector<std::string>{"taskset", "-c", "0-" + std::to_string(kerne - 1)}
                       : std::vector<std::string>{};
      std::printf(" %zu Kerne:\n", kerne);

      // 1. The check.
      const Zeile pruefung = Vergleiche(
          Laeufe, [&] { return bench::Programmlauf(Mit(vorne, {selbst.string(), "--pruefe", paket.string()})); },
          [&] {
            return bench::Programmlauf(
                Mit(vorne, {"sh", "-c", "unzip -p \"$0\" | sha256sum > /dev/null", paket.string()}));
          });
      Drucke("Prüfung", "unzip -p | sha256sum", pruefung, kerne == 4 ? 0.30 : (kerne >= 15 ? 0.15 : 0),
             16.0 + 4.0 * static_cast<double>(kerne));

      // The intake's stages.
      const fs::path ablage = arbeit / "stufen";
      fs::remove_all(ablage);
      const test::Kind::Ende stufen =
          Ausgabe(Mit(vorne, {selbst.string(), "--stufen", paket.string(), ablage.string()}));
      fs::remove_all(ablage);
      double sha = 0, check = 0, ganz = 0;
      if (stufen.code != 0 || std::sscanf(stufen.ausgabe.c_str(), "%lf %lf %lf", &sha, &check, &ganz) != 3) {
        std::fprintf(stderr, "Die Stufen liessen sich nicht messen.\n");
        return 1;
      }
      std::printf("  Stufen der Aufnahme: SHA-256 des Pakets %.0f ms, Prüfung mit Entpacken %.0f ms, "
                  "Aufnahme ganz %.0f ms\n",
                  sha, check, ganz);

      // 2. and 3. The installs, over HTTPS and from the folder.
      int lauf = 0;
      const auto installiere = [&](const std::string& von) {
        const fs::path heim = arbeit / ("heim" + std::to_string(++lauf));
        fs::create_directories(heim / "laufzeit");
        fs::permissions(heim / "laufzeit", fs::perms::owner_all);
        const std::string umgebung = "HOME=" + heim.string() + " XDG_DATA_HOME=" + (heim / "daten").string() +
                                     " XDG_CONFIG_HOME=" + (heim / "konfiguration").string() +
                                     " XDG_RUNTIME_DIR=" + (heim / "laufzeit").string() +
                                     " SSL_CERT_FILE=" + ca.string();
        const fs::path installiert = heim / "daten" / "Velmar" / "velmar";
        if (!Still({"sh", "-c", "env " + umgebung + " \"$0\" --einrichten", starter.string()})) return Kindlauf{};
        Kindlauf l = bench::Programmlauf(Mit(
            vorne, {"sh", "-c", "exec env " + umgebung + " \"$0\" --installiere studio --quelle \"$1\" 2>/dev/null",
                    installiert.string(), von}));
        l.gut = l.gut && fs::exists(heim / "daten" / "Velmar" / "produkte" / "studio" / "fassungen" / "1.0.0.0" /
                                    "modul19" / "teil1987.txt");
        fs::remove_all(heim);
        return l;
      };
      const fs::path pkg = arbeit / "pkg.paket", ziel = arbeit / "entpackt";
      const Zeile https = Vergleiche(
          Installationen, [&] { return installiere(adresse); },
          [&] {
            const Kindlauf b = bench::Programmlauf(Mit(
                vorne, {"sh", "-c",
                        "curl -s --cacert \"$0\" -o \"$1\" \"$2\" && sha256sum \"$1\" >/dev/null && "
                        "unzip -q \"$1\" -d \"$3\"",
                        ca.string(), pkg.string(), paketadresse, ziel.string()}));
            fs::remove_all(ziel);
            fs::remove(pkg);
            return b;
          });
      Drucke("Installation über HTTPS", "curl && sha256sum && unzip", https,
             kerne == 4 ? 0.6 : (kerne >= 15 ? 0.30 : 0), 64.0);
      const Zeile ordner = Vergleiche(
          Installationen, [&] { return installiere(quelle.string()); },
          [&] {
            const Kindlauf b =
                bench::Programmlauf(Mit(vorne, {"cp", "-r", produkt.string(), (arbeit / "kopie").string()}));
            fs::remove_all(arbeit / "kopie");
            return b;
          });
      Drucke("Installation aus einem Ordner", "cp -r", ordner, kerne >= 15 ? 3.0 : 0, 64.0);
    }

    // 4. The forged package: the signature of another package's table.
    if (mib == 256) {
      const fs::path klein = arbeit / "klein", kleinPaket = arbeit / "klein.paket", falsch = arbeit / "falsch.paket";
      bench::Textprodukt::Baue(klein, 4096);
      if (!baue(klein, kleinPaket) ||
          !Still({"sh", "-c",
                  "cd \"$0\" && unzip -q -o \"$1\" signatur.json && cp \"$2\" \"$3\" && zip -q \"$3\" signatur.json",
                  arbeit.Pfad().string(), kleinPaket.string(), paket.string(), falsch.string()})) {
        std::fprintf(stderr, "Das gefälschte Paket liess sich nicht bauen.\n");
        return 1;
      }
      for (const bool mitTz : {true, false}) {
        const test::Kind::Ende ende = Ausgabe(
            {"env", mitTz ? "TZ=Europe/Berlin" : "-u", mitTz ? "VELMAR_BENCH=1" : "TZ", selbst.string(), "--ablehne",
             falsch.string()});
        const double ms = std::strtod(ende.ausgabe.c_str(), nullptr);
        std::printf("Gefälschtes Paket (%d Mitglieder) %s: abgelehnt in %.2f ms (Ziel < 5 ms) %s\n",
                    bench::Textprodukt::Dateien, mitTz ? "mit TZ " : "ohne TZ", ms,
                    ende.code == 0 && ms < 5 ? "eingehalten" : "VERFEHLT");
      }
    }
  }
  return 0;
}
