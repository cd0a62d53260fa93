#include "Plattform/Pfadtext.h"
#include "Produktquelle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>

#include "Entwicklungswurzel.h"
#include "Global.Aktualisierung/Quellen/Quellaufbau.h"
#include "Global.Paketvertrag/Namen.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Entwicklungswurzel.h"
#include "Testhilfe/TempOrdner.h"
#include "Plattform/System.h"

namespace velmar::test {

namespace {

namespace fs = std::filesystem;
using zertifikate::Zertifikatsbauer;

// Without VELMAR_BAU the build folder is taken to be the current one.
fs::path Bau() {
  const char* bau = std::getenv("VELMAR_BAU");
  return fs::path(bau != nullptr ? bau : ".");
}

constexpr bool AufWindows = system::AufWindows;
fs::path Werkzeug() { return Bau() / ("velmar-paket" + std::string(system::Programmendung)); }

// Keys and packages of the whole test program, removed at its end.
TempOrdner& Vorrat() {
  static TempOrdner* vorrat = new TempOrdner;
  return *vorrat;
}

std::string Skript(const std::string& fassung, bool stuerzt) {
  std::string skript =
      "#!/bin/sh\n"
      // One write per call, so a reader never meets half a line.
      "z=\"" + fassung + "|${VELMAR_NEUSTART:-}\"; for a in \"$@\"; do z=\"$z|$a\"; done\n"
      "printf '%s\\n' \"$z\" >> \"$STUDIO_AUFRUFE\"\n";
  // A crashing version has recorded its call by then and ends with 3 without waiting for an order.
  if (stuerzt) return skript + "exit 3\n";
  // Moving the order to a name with the process's own number lets just one of several waiting
  // products take it. After 1500 waits of 0.02 seconds, 30 seconds in all, the script gives up
  // with 9.
  return skript +
         "ls -l /proc/self/fd/ >> \"$STUDIO_AUFRUFE.fd\" 2>&1\n"
         // Takes the end order for itself; bounded, so an orphan of a killed launcher never lingers.
         "i=0\n"
         "until mv \"$STUDIO_ENDE\" \"$STUDIO_ENDE.$$\" 2>/dev/null; do\n"
         "  i=$((i+1)); [ $i -gt 1500 ] && exit 9; sleep 0.02\n"
         "done\n"
         "[ -f \"$STUDIO_ENDE.json\" ] && mv \"$STUDIO_ENDE.json\" \"$VELMAR_NEUSTART\"\n"
         "code=$(cat \"$STUDIO_ENDE.$$\"); rm -f \"$STUDIO_ENDE.$$\"; exit \"$code\"\n";
}

void Ausfuehrbar(const fs::path& datei) {
  fs::permissions(datei, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

// Gives paths only; the files are there once Bereit() has returned true.
std::vector<std::string> Signiert() {
  const fs::path pki = Vorrat() / "pki";
  return {"--schluessel", dateien::Utf8(pki / "signierer.key"), "--zertifikat", dateien::Utf8(pki / "signierer.pem"),
          "--kette", dateien::Utf8(pki / "stelle.pem")};
}

}  // namespace

bool Produktquelle::Bereit() {
  // Worked out once per test program: every package is signed with the same key, and a missing
  // root stays a plain false that callers turn into a skip or an exception.
  static const bool bereit = [] {
    auto wurzel = Entwicklungswurzel();
    if (!wurzel) return false;
    const auto stelle = Zertifikatsbauer::Zwischenstelle("Velmar Entwicklung").Baue(*wurzel);
    const auto signierer = Zertifikatsbauer::Codesignatur("Velmar GmbH").Baue(stelle);
    const fs::path pki = Vorrat() / "pki";
    Schreibe(pki / "signierer.key", Zertifikatsbauer::SchluesselPem(signierer.schluessel));
    Schreibe(pki / "signierer.pem", Zertifikatsbauer::Pem(signierer.zertifikat));
    Schreibe(pki / "stelle.pem", Zertifikatsbauer::Pem(stelle.zertifikat));
    return true;
  }();
  return bereit;
}

void Produktquelle::BaueFassung(const fs::path& ordner, const std::string& fassung, bool stuerzt,
                                std::size_t fuellbytes) {
  if (AufWindows) {
    // No scripts there: the version's programs are copies of the test program that
    // does what the script does, told its version by the file beside it.
    const fs::path programm = Bau() / "tests" / "studioprodukt.exe";
    fs::create_directories(ordner / "host");
    fs::copy_file(programm, ordner / "Velmar.Studio.App.exe", fs::copy_options::overwrite_existing);
    fs::copy_file(programm, ordner / "host" / "Velmar.Studio.Host.exe", fs::copy_options::overwrite_existing);
    // The version stands on the first line; a second line "stuerzt" marks one that crashes.
    Schreibe(ordner / "studio.txt", fassung + (stuerzt ? "\nstuerzt\n" : "\n"));
    Schreibe(ordner / "symbole" / "studio.ico", "ico " + fassung);
  } else {
    Schreibe(ordner / "Velmar.Studio.App", Skript(fassung, stuerzt));
    Ausfuehrbar(ordner / "Velmar.Studio.App");
    Schreibe(ordner / "host" / "Velmar.Studio.Host", "#!/bin/sh\nexit 0\n");
    Ausfuehrbar(ordner / "host" / "Velmar.Studio.Host");
  }
  Schreibe(ordner / "symbole" / "studio.png", "png " + fassung);
  Schreibe(ordner / "symbole" / "studio.svg", "svg " + fassung);
  // Bytes that do not compress: the package is as large as the filling.
  if (fuellbytes > 0) {
    // The size is also the seed, so equal sizes give equal bytes in every run. Each char keeps the
    // low byte of one draw.
    std::mt19937_64 zufall(fuellbytes);
    std::string fuellung(fuellbytes, '\0');
    for (char& c : fuellung) c = static_cast<char>(zufall());
    Schreibe(ordner / "daten.bin", fuellung);
  }
}

fs::path Produktquelle::Paket(const std::string& fassung, bool stuerzt, std::size_t fuellbytes) {
  static std::map<std::string, fs::path> gebaut;
  const std::string schluessel = fassung + (stuerzt ? "-s" : "") + "-" + std::to_string(fuellbytes);
  if (const auto stelle = gebaut.find(schluessel); stelle != gebaut.end()) return stelle->second;
  if (!Bereit()) throw std::runtime_error("no development root");
  const fs::path ordner = Vorrat() / ("fassung-" + schluessel);
  BaueFassung(ordner, fassung, stuerzt, fuellbytes);
  const fs::path paket = Vorrat() / (schluessel + ".paket");
  std::vector<std::string> argumente{dateien::Utf8(Werkzeug()), "baue", dateien::Utf8(ordner), dateien::Utf8(paket)};
  for (auto& option : Signiert()) argumente.push_back(option);
  FuehreOderWirf(argumente);
  // Noted only after the tool has succeeded; a failed build throws before this line, so the next
  // call tries again.
  return gebaut[schluessel] = paket;
}

void Produktquelle::Veroeffentliche(const fs::path& quelle, const std::string& fassung, bool ziel, bool stuerzt,
                                    std::size_t fuellbytes) {
  std::vector<std::string> argumente{dateien::Utf8(Werkzeug()), "veroeffentliche", dateien::Utf8(quelle),
                                     dateien::Utf8(Paket(fassung, stuerzt, fuellbytes)), "--fassung", fassung, "--rid",
                                     aktualisierung::Rid::Eigene()};
  if (ziel) argumente.push_back("--ziel");
  FuehreOderWirf(argumente);
}

// Publishes a folder as single files instead of a package. No package signed beforehand exists
// here, so the signing options go to this command, and the version always becomes the target.
void Produktquelle::VeroeffentlicheEinzeln(const fs::path& quelle, const fs::path& ordner,
                                           const std::string& fassung) {
  if (!Bereit()) throw std::runtime_error("no development root");
  std::vector<std::string> argumente{dateien::Utf8(Werkzeug()), "veroeffentliche", dateien::Utf8(quelle), dateien::Utf8(ordner),
                                     "--einzeldateien", "--fassung", fassung, "--rid", aktualisierung::Rid::Eigene(),
                                     "--produkt", "studio", "--ziel"};
  for (auto& option : Signiert()) argumente.push_back(option);
  FuehreOderWirf(argumente);
}

void Produktquelle::SetzeZiel(const fs::path& quelle, const std::string& fassung) {
  FuehreOderWirf({dateien::Utf8(Werkzeug()), "ziel", dateien::Utf8(quelle), fassung});
}

// Finds the published file through the order file of this system's Rid, whose Url is taken
// relative to the source folder; an order file that cannot be read as one throws.
fs::path Produktquelle::Veroeffentlicht(const fs::path& quelle, const std::string& fassung) {
  const fs::path ordner = quelle / "fassungen" / fassung;
  const auto auftrag = aktualisierung::Quellaufbau::LiesAuftrag(
      fassung, Lies(ordner / (aktualisierung::Rid::Eigene() + ".json")));
  if (!auftrag) throw std::runtime_error("no order file in " + ordner.string());
  return quelle / dateien::Pfad(auftrag->Url);
}

std::vector<std::vector<std::string>> Produktquelle::Aufrufe(const fs::path& datei) {
  std::vector<std::vector<std::string>> aufrufe;
  if (!fs::exists(datei)) return aufrufe;
  std::istringstream zeilen(Lies(datei));
  for (std::string zeile; std::getline(zeilen, zeile);) {
    std::vector<std::string> teile;
    std::size_t anfang = 0;
    for (;;) {
      const std::size_t trenner = zeile.find('|', anfang);
      // For the last field trenner is npos; the length is then larger than the rest, and substr
      // stops at the end of the line.
      teile.push_back(zeile.substr(anfang, trenner - anfang));
      if (trenner == std::string::npos) break;
      anfang = trenner + 1;
    }
    aufrufe.push_back(std::move(teile));
  }
  return aufrufe;
}

}  // namespace velmar::test
