// A file-by-file update from one version to the next that changes one file out of
// 2,000, fetched through the HTTPS source from nginx on 127.0.0.1. Goal: exactly one
// request to "dateien/" (counted by the server) and exactly that file's bytes
// fetched; every other file is copied from the installed version. The first
// installation of the same version, which fetches everything, is shown beside it.
#include <boost/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage.h"
#include "Global.Aktualisierung/HttpsQuelle.h"
#include "Plattform/Zieldatei.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"

namespace {

namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;
using namespace velmar::aktualisierung;

constexpr int Anzahl = 2000;
constexpr int Geaendert = 1234;  // the file the next version changes

struct Datei {
  std::string pfad;
  std::string sha256;
  std::uint64_t groesse = 0;
};

// The files' bytes, 8 to 56 KiB each; `runde` changes the bytes of the changed file only.
std::vector<char> Inhalt(int nummer, int runde) {
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(nummer) * 0x100000001B3ull);
  if (nummer == Geaendert) x ^= static_cast<std::uint64_t>(runde) << 32;
  std::vector<char> inhalt(8192 + (static_cast<std::size_t>(nummer) * 7919) % 49152);
  for (char& c : inhalt) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  return inhalt;
}

// Publishes a version: its files under "dateien/{sha256}" (SHA-256 by sha256sum) and a
// package holding its manifest.
std::pair<fs::path, FassungsAuftrag> Veroeffentliche(const fs::path& quelle, const std::string& fassung, int runde,
                                                    std::vector<Datei>& dateien) {
  const fs::path neu = quelle / "neu";
  fs::create_directories(neu);
  dateien.clear();
  std::string befehl = "cd '" + neu.string() + "' && sha256sum";
  for (int i = 0; i < Anzahl; ++i) {
    const std::vector<char> inhalt = Inhalt(i, runde);
    velmar::dateien::Zieldatei ziel(neu / std::to_string(i));
    ziel.Schreibe({inhalt.data(), inhalt.size()});
    ziel.Schliesse();
    const std::string pfad = i == 0 ? "App" : "teil" + std::to_string(i % 25) + "/datei" + std::to_string(i) + ".dll";
    dateien.push_back({pfad, {}, inhalt.size()});
    befehl += " " + std::to_string(i);
  }
  FILE* rohr = popen(befehl.c_str(), "r");
  char zeile[256];
  for (int i = 0; rohr && i < Anzahl && std::fgets(zeile, sizeof zeile, rohr); ++i) dateien[i].sha256.assign(zeile, 64);
  if (rohr) pclose(rohr);

  boost::json::array liste;
  fs::create_directories(quelle / "dateien");
  for (int i = 0; i < Anzahl; ++i) {
    fs::rename(neu / std::to_string(i), quelle / "dateien" / dateien[i].sha256);
    liste.push_back({{"pfad", dateien[i].pfad}, {"sha256", dateien[i].sha256}, {"groesse", dateien[i].groesse}});
  }
  boost::json::object rids;
  rids["linux-x64"] = {{"dateien", std::move(liste)}};
  const std::string text = boost::json::serialize(
      boost::json::object{{"produkt", "studio"}, {"fassung", fassung}, {"rids", std::move(rids)}});
  velmar::dateien::Zieldatei manifest(neu / "manifest.json");
  manifest.Schreibe(text);
  manifest.Schliesse();
  const fs::path paket = quelle / (fassung + ".paket");
  const std::string zip = "zip -q -j '" + paket.string() + "' '" + (neu / "manifest.json").string() + "'";
  if (std::system(zip.c_str()) != 0) std::fprintf(stderr, "zip gescheitert\n");
  fs::remove_all(neu);

  const std::string shaBefehl = "sha256sum '" + paket.string() + "'";
  FILE* sha = popen(shaBefehl.c_str(), "r");
  char wert[65] = {};
  if (!sha || std::fread(wert, 1, 64, sha) != 64) wert[0] = 0;
  if (sha) pclose(sha);
  return {paket, FassungsAuftrag{.Fassung = fassung,
                                 .Sha256 = wert,
                                 .Signatur = {},
                                 .Url = "fassungen/" + fassung + "/linux-x64.paket",
                                 .Einzeldateien = true}};
}

// The HTTPS source, counting what it wrote into target files.
class Zaehlende final : public IQuelle {
 public:
  Zaehlende(const std::string& basis, const fs::path& ca) : quelle_(basis, HttpsTransport{ca}) {}
  Zielantwort ZielAsync(const std::string& rid, std::stop_token abbruch) override {
    return quelle_.ZielAsync(rid, std::move(abbruch));
  }
  using IQuelle::HolenAsync;
  bool HolenAsync(const std::string& relativ, const fs::path& ziel, std::optional<std::uint64_t> hoechstens,
                  std::stop_token abbruch) override {
    const bool gut = quelle_.HolenAsync(relativ, ziel, hoechstens, std::move(abbruch));
    if (gut) bytes += fs::file_size(ziel);
    return gut;
  }
  bool BerichtAsync(const Starterbericht& bericht, std::stop_token abbruch) override {
    return quelle_.BerichtAsync(bericht, std::move(abbruch));
  }
  std::uint64_t bytes = 0;

 private:
  HttpsQuelle quelle_;
};

struct Ergebnis {
  bool gut = false;
  double sekunden = 0;
  std::size_t anfragen = 0;  // counted by the server
  std::uint64_t bytes = 0;   // written by the source
  int dateien = 0;           // reported by the progress
};

Ergebnis Nimm(const Ablage& ablage, const velmar::test::Nginx& server, const std::pair<fs::path, FassungsAuftrag>& v) {
  Zaehlende quelle("https://127.0.0.1:" + std::to_string(server.HttpsPort()) + "/", server.Zertifizierungsstelle());
  const std::size_t vorher = server.Anfragen();
  int dateien = 0;
  const auto anfang = Uhr::now();
  const std::optional<std::string> fehler =
      ablage.AufnehmenAsync(v.first, v.second, quelle, {}, [&](std::int64_t) { ++dateien; });
  const double sekunden = std::chrono::duration<double>(Uhr::now() - anfang).count();
  if (fehler) std::fprintf(stderr, "%s\n", fehler->c_str());
  // nginx logs a request just after answering it; one more than expected would show up too.
  const std::size_t nachher = server.WarteAufAnfragen(vorher + Anzahl + 1, {}, std::chrono::milliseconds(500));
  return {!fehler, sekunden, nachher - vorher, quelle.bytes, dateien};
}

}  // namespace

int main() {
  velmar::test::TempOrdner ordner;
  const fs::path quelle = ordner / "quelle";
  std::vector<Datei> eins, zwei;
  const auto v1 = Veroeffentliche(quelle, "1.0.0.0", 1, eins);
  const auto v2 = Veroeffentliche(quelle, "1.0.0.1", 2, zwei);
  const velmar::test::Nginx server(quelle);

  AblageVorgaben vorgaben;
  vorgaben.Ort = (ordner / "ablage").string();
  vorgaben.Rid = "linux-x64";
  vorgaben.Hauptprogramm = "App";
  vorgaben.GanzerOrdner = true;
  vorgaben.Pruefung = [](velmar::aktualisierung::Paketdatei&, const FassungsAuftrag&, const std::string&, const std::string&) {
    return std::optional<std::string>{};
  };
  const Ablage ablage(vorgaben);

  const Ergebnis erst = Nimm(ablage, server, v1);
  const Ergebnis dann = Nimm(ablage, server, v2);
  if (!erst.gut || !dann.gut) return 1;
  const std::string geaendert = "/dateien/" + zwei[Geaendert].sha256;
  const std::size_t aufGeaenderte = server.Anfragen(geaendert);

  std::uint64_t gesamt = 0;
  for (const Datei& d : zwei) gesamt += d.groesse;
  std::printf("Einzeldatei-Aktualisierung über HttpsQuelle von nginx: %d Dateien, %.1f MiB, eine geändert\n", Anzahl,
              static_cast<double>(gesamt) / (1024.0 * 1024.0));
  std::printf("  Erstinstallation 1.0.0.0:  %4zu Anfragen, %9llu Bytes geholt, %.2f s\n", erst.anfragen,
              static_cast<unsigned long long>(erst.bytes), erst.sekunden);
  std::printf("  Aktualisierung auf 1.0.0.1: %4zu Anfragen (Ziel 1), %9llu Bytes geholt (Ziel %llu), %.2f s %s\n",
              dann.anfragen, static_cast<unsigned long long>(dann.bytes),
              static_cast<unsigned long long>(zwei[Geaendert].groesse), dann.sekunden,
              dann.anfragen == 1 && aufGeaenderte == 1 && dann.bytes == zwei[Geaendert].groesse ? "erreicht"
                                                                                                 : "VERFEHLT");
  std::printf("  davon auf %s…: %zu; lokal kopiert: %d von %d Dateien (Ziel %d)\n", geaendert.substr(0, 18).c_str(),
              aufGeaenderte, dann.dateien - static_cast<int>(dann.anfragen), Anzahl, Anzahl - 1);
  return 0;
}
