// The package check on a package of 2,000 members and 256 MiB unpacked:
//  1. a trusted package: time beside `unzip -p PKG | sha256sum` (goal: at most
//     1.2 times as long), and the peak resident memory of a process that runs
//     the check (goal: at most 32 MiB);
//  2. the same package with a signature that does not verify: refused in under
//     5 ms, and its payload is never read (bytes read by the process beside the
//     package's size; beside it the time the ZIP reader alone takes to open it,
//     through the central directory alone and with the full check). The process
//     settles its time zone as the launcher does; when TZ was not set, the
//     refusal is measured once more without;
//  3. a forged package of 1,000,000 empty members (and the same two reserved
//     members) beside it: refused in at most 5 times the time of the 2,000-member
//     one, with a peak resident memory of the checking process of at most 32 MiB.
// The packages are zipped by Info-ZIP's zip, the baseline unpacked by unzip.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Global.Pakete/Paketsignatur.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/ZipArchiv.h"
#include "Plattform/Zeitzone.h"
#include "Testhilfe/Paketbau.h"
#include "Testhilfe/Kind.h"

namespace {

using namespace velmar;
using namespace velmar::pakete;
using namespace velmar::zertifikate;
namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

constexpr std::size_t Mitglieder = 2000;
constexpr std::uint64_t Gesamt = 268'435'456;
constexpr int Laeufe = 3;
constexpr int Ablehnungen = 21;

double Millisekunden(Uhr::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Ordner {
  fs::path pfad;
  Ordner() {
    std::string muster = (fs::temp_directory_path() / "velmar-bench-XXXXXX").string();
    if (::mkdtemp(muster.data()) == nullptr) std::abort();
    pfad = muster;
  }
  ~Ordner() {
    std::error_code fehler;
    fs::remove_all(pfad, fehler);
  }
};

void Schreibe(const fs::path& datei, std::string_view inhalt) {
  fs::create_directories(datei.parent_path());
  std::ofstream aus(datei, std::ios::binary);
  aus.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
  if (!aus) {
    std::fprintf(stderr, "Kann %s nicht schreiben\n", datei.c_str());
    std::exit(1);
  }
}

void Fuehre(const std::string& befehl) {
  if (std::system(befehl.c_str()) != 0) {
    std::fprintf(stderr, "Fehlgeschlagen: %s\n", befehl.c_str());
    std::exit(1);
  }
}

// Text-like payload: words from a small vocabulary, so that it packs about as
// well as program files do.
std::string Nutzlast(std::mt19937& zufall, std::size_t groesse) {
  static const char* const Woerter[] = {"velmar ", "studio ", "Fassung ", "Paket\n", "0x3f2a ", "public ",
                                        "class ", "return ", "{ ", "} ", "Eintrag ", "Signatur ", "\t", "2025 "};
  std::string text;
  text.reserve(groesse + 16);
  while (text.size() < groesse) {
    text += Woerter[zufall() % std::size(Woerter)];
    if (zufall() % 16 == 0) text += static_cast<char>('A' + zufall() % 26);
  }
  text.resize(groesse);
  return text;
}

struct Lauf {
  std::string ausgabe;
  double ms = 0;
  long spitzeKib = 0;
  int code = -1;
};

// Runs a program to its end and reads its output and its own peak memory.
Lauf Starte(const std::vector<std::string>& argumente) {
  const auto anfang = Uhr::now();
  test::Kind kind(test::Aufruf{.argumente = argumente, .ausgabe = test::Aufruf::Ausgabe::NurAusgabe});
  test::Kind::Ende ende = kind.Warte();
  return {std::move(ende.ausgabe), Millisekunden(Uhr::now() - anfang), ende.spitzeKiB, ende.code};
}

// Bytes this process has read through system calls so far.
std::uint64_t GelesenBisher() {
  std::ifstream io("/proc/self/io");
  std::string wort;
  std::uint64_t wert = 0;
  while (io >> wort >> wert) {
    if (wort == "rchar:") return wert;
  }
  return 0;
}

// The child: one check of the package under the given root; prints its time.
int Pruefling(const char* paket, const char* wurzelDatei) {
  std::ifstream ein(wurzelDatei, std::ios::binary);
  std::string der((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
  Vertrauen vertrauen({Zertifikatsbauer::LiesDer(der)});
  const auto anfang = Uhr::now();
  Pruefergebnis ergebnis = Paketsignatur::Pruefe(fs::path(paket), vertrauen);
  const double ms = Millisekunden(Uhr::now() - anfang);
  std::printf("%.1f %zu %s\n", ms, ergebnis.Eintraege.size(), ergebnis.Grund.value_or("").c_str());
  return ergebnis.Vertrauenswuerdig() ? 0 : 1;
}

std::uint32_t Crc32(std::string_view daten) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (unsigned char b : daten) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Le(std::string& aus, std::uint64_t wert, int bytes) {
  for (int i = 0; i < bytes; ++i) aus += static_cast<char>((wert >> (8 * i)) & 0xFF);
}

// A ZIP archive of `leere` empty stored members and the given members, with
// ZIP64 end records (more members than the short record can count).
void SchreibeViele(const fs::path& datei, std::size_t leere, const std::vector<std::pair<std::string, std::string>>& echte) {
  std::ofstream aus(datei, std::ios::binary);
  std::string zentral, stueck;
  std::uint64_t stelle = 0;
  auto mitglied = [&](const std::string& name, std::string_view inhalt) {
    const std::uint32_t crc = Crc32(inhalt);
    stueck.clear();
    Le(stueck, 0x04034b50, 4); Le(stueck, 20, 2); Le(stueck, 0, 2); Le(stueck, 0, 2); Le(stueck, 0, 4);
    Le(stueck, crc, 4); Le(stueck, inhalt.size(), 4); Le(stueck, inhalt.size(), 4); Le(stueck, name.size(), 2);
    Le(stueck, 0, 2);
    stueck += name;
    aus.write(stueck.data(), static_cast<std::streamsize>(stueck.size()));
    aus.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
    Le(zentral, 0x02014b50, 4); Le(zentral, 20, 2); Le(zentral, 20, 2); Le(zentral, 0, 2); Le(zentral, 0, 2);
    Le(zentral, 0, 4); Le(zentral, crc, 4); Le(zentral, inhalt.size(), 4); Le(zentral, inhalt.size(), 4);
    Le(zentral, name.size(), 2); Le(zentral, 0, 2); Le(zentral, 0, 2); Le(zentral, 0, 2); Le(zentral, 0, 2);
    Le(zentral, 0, 4); Le(zentral, stelle, 4);
    zentral += name;
    stelle += stueck.size() + inhalt.size();
  };
  char name[32];
  for (std::size_t i = 0; i < leere; ++i) {
    std::snprintf(name, sizeof name, "x/%07zu", i);
    mitglied(name, "");
  }
  for (const auto& [n, inhalt] : echte) mitglied(n, inhalt);
  const std::uint64_t anzahl = leere + echte.size();
  std::string ende;
  const std::uint64_t ende64 = stelle + zentral.size();
  Le(ende, 0x06064b50, 4); Le(ende, 44, 8); Le(ende, 45, 2); Le(ende, 45, 2); Le(ende, 0, 4); Le(ende, 0, 4);
  Le(ende, anzahl, 8); Le(ende, anzahl, 8); Le(ende, zentral.size(), 8); Le(ende, stelle, 8);
  Le(ende, 0x07064b50, 4); Le(ende, 0, 4); Le(ende, ende64, 8); Le(ende, 1, 4);
  Le(ende, 0x06054b50, 4); Le(ende, 0, 2); Le(ende, 0, 2); Le(ende, 0xFFFF, 2); Le(ende, 0xFFFF, 2);
  Le(ende, 0xFFFFFFFF, 4); Le(ende, 0xFFFFFFFF, 4); Le(ende, 0, 2);
  aus.write(zentral.data(), static_cast<std::streamsize>(zentral.size()));
  aus.write(ende.data(), static_cast<std::streamsize>(ende.size()));
  if (!aus) {
    std::fprintf(stderr, "Kann %s nicht schreiben\n", datei.c_str());
    std::exit(1);
  }
}

double Median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const bool ohneZeitzone = std::getenv("TZ") == nullptr;
  system::FestigeZeitzone();
  if (argc == 4 && std::string_view(argv[1]) == "--pruefe") return Pruefling(argv[2], argv[3]);

  Ordner arbeit;
  const fs::path inhalt = arbeit.pfad / "inhalt";
  const fs::path paket = arbeit.pfad / "gut.paket";
  const fs::path falsch = arbeit.pfad / "falsch.paket";

  // The PKI: a root of the benchmark's own, an intermediate and the signer;
  // no revocation list addresses, so nothing is fetched.
  Schluessel schluessel = Zertifikatsbauer::NeuerRsaSchluessel();
  Ausweis wurzel = Zertifikatsbauer::Wurzel("Bench-Root").MitSchluessel(schluessel).Baue();
  Ausweis stelle = Zertifikatsbauer::Zwischenstelle("Bench-CA").MitSchluessel(schluessel).Baue(wurzel);
  Ausweis signierer = Zertifikatsbauer::Codesignatur("Velmar GmbH").MitSchluessel(schluessel).Baue(stelle);
  Schreibe(arbeit.pfad / "wurzel.cer", Zertifikatsbauer::Der(wurzel.zertifikat));

  std::printf("Baue das Paket (%zu Mitglieder, %llu MiB) …\n", Mitglieder,
              static_cast<unsigned long long>(Gesamt >> 20));
  std::fflush(stdout);
  std::mt19937 zufall(20250301);
  std::vector<Paketeintrag> eintraege;
  for (std::size_t i = 0; i < Mitglieder; ++i) {
    const std::size_t groesse = Gesamt / Mitglieder + (i < Gesamt % Mitglieder ? 1 : 0);
    char name[64];
    std::snprintf(name, sizeof name, "daten/%02zu/teil-%04zu.bin", i % 40, i);
    std::string daten = Nutzlast(zufall, groesse);
    Schreibe(inhalt / name, daten);
    eintraege.push_back(paketbau::Eintrag(name, daten));
  }
  const std::string tabelle = paketbau::Inhaltsverzeichnis(eintraege);
  Schreibe(inhalt / "inhalt.json", tabelle);
  Schreibe(inhalt / "signatur.json",
           paketbau::Signaturdatei({signierer.zertifikat, stelle.zertifikat},
                                   paketbau::Signiere(signierer.schluessel, tabelle)));
  Fuehre("cd '" + inhalt.string() + "' && zip -q -X -D -r '" + paket.string() + "' .");
  // The same package with a signature over other bytes.
  fs::copy_file(paket, falsch);
  const std::string falscheSignatur = paketbau::Signaturdatei(
      {signierer.zertifikat, stelle.zertifikat}, paketbau::Signiere(signierer.schluessel, tabelle + " "));
  Schreibe(inhalt / "signatur.json", falscheSignatur);
  // A forged package of a million empty members with the same two reserved ones.
  const fs::path viele = arbeit.pfad / "viele.paket";
  SchreibeViele(viele, 1'000'000, {{"inhalt.json", tabelle}, {"signatur.json", falscheSignatur}});
  Fuehre("cd '" + inhalt.string() + "' && zip -q -X '" + falsch.string() + "' signatur.json");
  fs::remove_all(inhalt);
  const auto gepackt = fs::file_size(paket);

  // 1. The trusted package, against decompressing and hashing every member.
  const std::string selbst = fs::read_symlink("/proc/self/exe").string();
  std::vector<double> pruefung, grundlinie;
  long spitze = 0;
  Starte({"/bin/sh", "-c", "cat '" + paket.string() + "' > /dev/null"});  // into the page cache
  for (int lauf = 0; lauf < Laeufe; ++lauf) {
    Lauf basis = Starte({"/bin/sh", "-c", "unzip -p '" + paket.string() + "' | sha256sum > /dev/null"});
    grundlinie.push_back(basis.ms);
    Lauf eigene = Starte({selbst, "--pruefe", paket.string(), (arbeit.pfad / "wurzel.cer").string()});
    if (eigene.code != 0) {
      std::fprintf(stderr, "Das gültige Paket wurde abgelehnt: %s\n", eigene.ausgabe.c_str());
      return 1;
    }
    pruefung.push_back(std::strtod(eigene.ausgabe.c_str(), nullptr));
    spitze = std::max(spitze, eigene.spitzeKib);
  }
  const double mPruefung = Median(pruefung), mGrundlinie = Median(grundlinie);
  std::printf("Paket: %zu Mitglieder, %llu MiB entpackt, %.1f MiB gepackt\n", Mitglieder,
              static_cast<unsigned long long>(Gesamt >> 20), static_cast<double>(gepackt) / 1048576.0);
  std::printf("Prüfung (vertrauenswürdig): %8.1f ms   Grundlinie unzip -p | sha256sum: %8.1f ms   "
              "Verhältnis %.2f (Ziel ≤ 1.20)\n",
              mPruefung, mGrundlinie, mPruefung / mGrundlinie);
  std::printf("Spitzen-RSS der Prüfung:    %8.1f MiB  (Ziel ≤ 32 MiB)\n", static_cast<double>(spitze) / 1024.0);

  // 2. The package whose signature does not verify.
  Vertrauen vertrauen({wurzel.zertifikat});
  auto ablehnen = [&](const char* wie) {
    std::vector<double> ablehnung, verzeichnis, voll;
    std::uint64_t gelesen = 0;
    std::string grund;
    for (int lauf = 0; lauf < Ablehnungen; ++lauf) {
      auto anfang = Uhr::now();
      { ZipArchiv zip = ZipArchiv::Oeffne(falsch, ZipArchiv::Pruefung::NurVerzeichnis); }
      verzeichnis.push_back(Millisekunden(Uhr::now() - anfang));
      anfang = Uhr::now();
      { ZipArchiv zip = ZipArchiv::Oeffne(falsch, ZipArchiv::Pruefung::Voll); }
      voll.push_back(Millisekunden(Uhr::now() - anfang));
      const std::uint64_t vorher = GelesenBisher();
      anfang = Uhr::now();
      Pruefergebnis ergebnis = Paketsignatur::Pruefe(falsch, vertrauen);
      ablehnung.push_back(Millisekunden(Uhr::now() - anfang));
      gelesen = std::max(gelesen, GelesenBisher() - vorher);
      grund = ergebnis.Grund.value_or("");
      if (ergebnis.Vertrauenswuerdig()) {
        std::fprintf(stderr, "Das falsch signierte Paket wurde angenommen.\n");
        std::exit(1);
      }
    }
    std::printf("Ablehnung%s: %6.2f ms (Ziel < 5 ms); gelesen %.1f KiB von %.1f MiB\n"
                "  Öffnen des Archivs allein: nur Zentralverzeichnis %6.2f ms, voll geprüft %6.2f ms\n",
                wie, Median(ablehnung), static_cast<double>(gelesen) / 1024.0,
                static_cast<double>(gepackt) / 1048576.0, Median(verzeichnis), Median(voll));
    return grund;
  };
  const std::string grund = ablehnen("");
  std::printf("Grund der Ablehnung: %s\n", grund.c_str());

  // 3. A million members against 2,000: time in this process, peak memory of a
  // process that runs one check.
  auto vergleiche = [&](const fs::path& datei, const char* name) {
    std::vector<double> zeiten;
    std::string warum;
    for (int lauf = 0; lauf < Ablehnungen; ++lauf) {
      const auto anfang = Uhr::now();
      Pruefergebnis ergebnis = Paketsignatur::Pruefe(datei, vertrauen);
      zeiten.push_back(Millisekunden(Uhr::now() - anfang));
      warum = ergebnis.Grund.value_or("");
      if (ergebnis.Vertrauenswuerdig()) {
        std::fprintf(stderr, "Das gefälschte Paket wurde angenommen.\n");
        std::exit(1);
      }
    }
    Lauf kind = Starte({selbst, "--pruefe", datei.string(), (arbeit.pfad / "wurzel.cer").string()});
    std::printf("%-24s %8.1f MiB: Ablehnung %7.2f ms, Spitzen-RSS %6.1f MiB; %s\n", name,
                static_cast<double>(fs::file_size(datei)) / 1048576.0, Median(zeiten),
                static_cast<double>(kind.spitzeKib) / 1024.0, warum.c_str());
    return std::pair{Median(zeiten), static_cast<double>(kind.spitzeKib) / 1024.0};
  };
  const auto [zeitWenige, spitzeWenige] = vergleiche(falsch, "2.000 Mitglieder:");
  const auto [zeitViele, spitzeViele] = vergleiche(viele, "1.000.000 Mitglieder:");
  std::printf("Eine Million gegen 2.000: Zeit %.2f-fach (Ziel ≤ 5), Spitzen-RSS %.1f MiB (Ziel ≤ 32 MiB, "
              "bei 2.000: %.1f MiB)\n",
              zeitViele / zeitWenige, spitzeViele, spitzeWenige);
  // The ZIP reader turns every member's DOS time into local time; without TZ
  // the C library looks at /etc/localtime again for each of them.
  if (ohneZeitzone) {
    ::unsetenv("TZ");
    ::tzset();
    ablehnen(" ohne TZ");
  }
  return 0;
}
