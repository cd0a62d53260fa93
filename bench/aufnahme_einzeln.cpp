// File-by-file installs of 2,000 files (62 MiB; with "--gross" 256 MiB, the package of
// bench_installation) through the HTTPS source from nginx on 127.0.0.1, each with its
// package download, beside the full archive-mode install of the same files from the
// same server in the same run (median of a few runs):
// - the first install: at most 1.5 × the time of the archive-mode install, over at
//   most 8 TCP connections (counted by the server);
// - the update to the next version, which changes one file: exactly one request to
//   "dateien/" and exactly that file's bytes sent (both counted by the server), every
//   other file copied from the installed version (on every core, the copies' checksums
//   checked as they are read back), in at most 0.1 × the time of the full install
//   (shown beside the first file-by-file install as well).
#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"
#include "Kindlauf.h"
#include "Plattform/Zieldatei.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"

namespace {

namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;
using namespace velmar::aktualisierung;

constexpr int Anzahl = 2000;
constexpr int Geaendert = 1234;  // the file the next version changes
constexpr int Laeufe = 3;
constexpr double ZielErst = 1.5;            // × the archive-mode install
constexpr std::size_t ZielVerbindungen = 8;
constexpr double ZielAktualisierung = 0.1;  // × the full install

// The files' sizes: 8 to 56 KiB (62 MiB in all), or with "--gross" 68 to 196 KiB (256 MiB).
std::size_t Kleinste = 8192;
std::size_t Spanne = 49152;

struct Datei {
  std::string pfad;
  std::string sha256;
  std::uint64_t groesse = 0;
};

// The files' bytes; `runde` changes the bytes of the changed file only.
std::vector<char> Inhalt(int nummer, int runde) {
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(nummer) * 0x100000001B3ull);
  if (nummer == Geaendert) x ^= static_cast<std::uint64_t>(runde) << 32;
  std::vector<char> inhalt(Kleinste + (static_cast<std::size_t>(nummer) * 7919) % Spanne);
  for (char& c : inhalt) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  return inhalt;
}

std::string Sha256sum(const fs::path& datei) {
  const std::string befehl = "sha256sum '" + datei.string() + "'";
  FILE* rohr = popen(befehl.c_str(), "r");
  char wert[65] = {};
  if (!rohr || std::fread(wert, 1, 64, rohr) != 64) wert[0] = 0;
  if (rohr) pclose(rohr);
  return wert;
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

  return {paket, FassungsAuftrag{.Fassung = fassung,
                                 .Sha256 = Sha256sum(paket),
                                 .Signatur = {},
                                 .Url = "fassungen/" + fassung + "/linux-x64.paket",
                                 .Einzeldateien = true}};
}

// The HTTPS source, counting the files it fetched; as many at once as it serves.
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
    if (gut && relativ.starts_with("dateien/")) ++dateien;
    return gut;
  }
  std::size_t Gleichzeitig() const noexcept override { return quelle_.Gleichzeitig(); }
  bool BerichtAsync(const Starterbericht& bericht, std::stop_token abbruch) override {
    return quelle_.BerichtAsync(bericht, std::move(abbruch));
  }
  std::atomic<int> dateien{0};

 private:
  HttpsQuelle quelle_;
};

// The same files as an archive-mode package, at its relative address below the source.
std::string Archiv(const fs::path& quelle, const std::vector<Datei>& dateien, int runde) {
  const fs::path ordner = quelle / "archiv";
  for (int i = 0; i < Anzahl; ++i) {
    const std::vector<char> inhalt = Inhalt(i, runde);
    const fs::path datei = ordner / dateien[i].pfad;
    fs::create_directories(datei.parent_path());
    velmar::dateien::Zieldatei ziel(datei);
    ziel.Schreibe({inhalt.data(), inhalt.size()});
    ziel.Schliesse();
  }
  const std::string zip = "cd '" + ordner.string() + "' && zip -q -r ../archiv.zip .";
  if (std::system(zip.c_str()) != 0) std::fprintf(stderr, "zip gescheitert\n");
  fs::remove_all(ordner);
  return "archiv.zip";
}

struct Ergebnis {
  bool gut = false;
  double sekunden = 0;
  std::size_t verbindungen = 0;  // counted by the server
  std::size_t anfragen = 0;      // to "dateien/", counted by the server
  std::uint64_t bytes = 0;       // body bytes sent by the server, the package's not counted
  int geholt = 0;                // files the source fetched
  int gemeldet = 0;              // files the progress reported
};

// One install through a new source: the package downloaded into the store, then taken in.
Ergebnis Installiere(const Ablage& ablage, const velmar::test::Nginx& server, const std::string& paketadresse,
                     const FassungsAuftrag& auftrag, std::size_t erwarteteAnfragen) {
  const std::size_t anfragenVorher = server.Anfragen(), verbindungenVorher = server.Verbindungen();
  const std::string paketpfad = "/" + paketadresse;
  const std::uint64_t bytesVorher = server.Bytes() - server.Bytes(paketpfad);
  Ergebnis e;
  std::optional<std::string> fehler;
  {
    Zaehlende quelle(server.Https("/"), server.Zertifizierungsstelle());
    const fs::path paket = ablage.Ort() / "laden.paket";
    fs::create_directories(ablage.Ort());
    const auto anfang = Uhr::now();
    if (!quelle.HolenAsync(paketadresse, paket, {})) {
      std::fprintf(stderr, "%s liess sich nicht laden\n", paketadresse.c_str());
      return e;
    }
    fehler = ablage.AufnehmenAsync(paket, auftrag, quelle, {}, [&](std::int64_t) { ++e.gemeldet; });
    e.sekunden = std::chrono::duration<double>(Uhr::now() - anfang).count();
    e.geholt = quelle.dateien.load();
    fs::remove(paket);
  }
  if (fehler) std::fprintf(stderr, "%s\n", fehler->c_str());
  // nginx logs a request just after answering it; one more than expected would show up too.
  const std::size_t nachher =
      server.WarteAufAnfragen(anfragenVorher + erwarteteAnfragen + 1, {}, std::chrono::milliseconds(500));
  e.gut = !fehler;
  e.anfragen = nachher - anfragenVorher - 1;  // without the package's
  e.verbindungen = server.Verbindungen() - verbindungenVorher;
  e.bytes = server.Bytes() - server.Bytes(paketpfad) - bytesVorher;
  return e;
}

double Median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

const char* Urteil(bool erreicht) { return erreicht ? "erreicht" : "VERFEHLT"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--gross") {
    Kleinste = 69632;
    Spanne = 131072;
  }
  velmar::test::TempOrdner ordner;
  const fs::path quelle = ordner / "quelle";
  std::vector<Datei> eins, zwei;
  const auto v1 = Veroeffentliche(quelle, "1.0.0.0", 1, eins);
  const auto v2 = Veroeffentliche(quelle, "1.0.0.1", 2, zwei);
  const std::string archiv = Archiv(quelle, eins, 1);
  const FassungsAuftrag archivauftrag{.Fassung = "1.0.0.0",
                                      .Sha256 = Sha256sum(quelle / archiv),
                                      .Signatur = {},
                                      .Url = archiv,
                                      .Einzeldateien = false};
  const velmar::test::Nginx server(quelle);

  const auto vorgaben = [&](const std::string& name) {
    AblageVorgaben v;
    v.Ort = (ordner / name).string();
    v.Rid = "linux-x64";
    v.Hauptprogramm = "App";
    v.GanzerOrdner = true;
    v.Pruefung = [](velmar::aktualisierung::Paketdatei&, const FassungsAuftrag&, const std::string&,
                    const std::string&) { return velmar::Fehlermeldung(); };
    return v;
  };

  std::vector<Ergebnis> archivlaeufe, erste, updates;
  for (int lauf = 0; lauf < Laeufe; ++lauf) {
    fs::remove_all(ordner / "archivablage");
    fs::remove_all(ordner / "ablage");
    const Ablage archivablage(vorgaben("archivablage"));
    const Ablage ablage(vorgaben("ablage"));
    archivlaeufe.push_back(Installiere(archivablage, server, archiv, archivauftrag, 0));
    erste.push_back(Installiere(ablage, server, v1.first.filename().string(), v1.second, Anzahl));
    updates.push_back(Installiere(ablage, server, v2.first.filename().string(), v2.second, 1));
  }
  for (const auto* reihe : {&archivlaeufe, &erste, &updates})
    for (const Ergebnis& e : *reihe)
      if (!e.gut) return 1;
  // What copying the installed version's folder costs by itself: the update copies
  // all its files but one.
  std::vector<velmar::bench::Kindlauf> kopien;
  for (int lauf = 0; lauf < Laeufe; ++lauf) {
    fs::remove_all(ordner / "kopie");
    kopien.push_back(velmar::bench::Programmlauf(
        {"cp", "-r", (ordner / "ablage" / "fassungen" / "1.0.0.0").string(), (ordner / "kopie").string()}));
  }
  const double kopie = velmar::bench::Median(kopien).sekunden;

  const auto sekunden = [](const std::vector<Ergebnis>& reihe) {
    std::vector<double> werte;
    for (const Ergebnis& e : reihe) werte.push_back(e.sekunden);
    return Median(werte);
  };
  const auto hoechstens = [](const std::vector<Ergebnis>& reihe, auto feld) {
    std::size_t wert = 0;
    for (const Ergebnis& e : reihe) wert = std::max<std::size_t>(wert, static_cast<std::size_t>(e.*feld));
    return wert;
  };
  const double basis = sekunden(archivlaeufe), erst = sekunden(erste), update = sekunden(updates);
  const std::size_t verbindungen = hoechstens(erste, &Ergebnis::verbindungen);

  std::uint64_t gesamt = 0;
  for (const Datei& d : eins) gesamt += d.groesse;
  const std::string geaendert = "/dateien/" + zwei[Geaendert].sha256;
  const std::uint64_t geaendertBytes = zwei[Geaendert].groesse;
  bool updateGenau = true;
  for (const Ergebnis& e : updates)
    updateGenau = updateGenau && e.anfragen == 1 && e.geholt == 1 && e.bytes == geaendertBytes;
  const std::size_t aufGeaenderte = server.Anfragen(geaendert);

  std::printf("Einzeldatei-Installation über HttpsQuelle von nginx auf 127.0.0.1: %d Dateien, %.1f MiB "
              "(Median von %d Läufen, jeweils mit dem Laden des Pakets)\n",
              Anzahl, static_cast<double>(gesamt) / (1024.0 * 1024.0), Laeufe);
  std::printf("  volle Archiv-Installation derselben Dateien (Basis): %6.2f s, %zu Verbindung(en)\n", basis,
              hoechstens(archivlaeufe, &Ergebnis::verbindungen));
  std::printf("  Erstinstallation 1.0.0.0 Datei für Datei:      %6.2f s, %zu Anfragen, %zu Verbindungen "
              "(Ziel höchstens %zu) %s\n",
              erst, hoechstens(erste, &Ergebnis::anfragen), verbindungen, ZielVerbindungen,
              Urteil(verbindungen <= ZielVerbindungen));
  std::printf("    Verhältnis zur Basis: %.2f (Ziel höchstens %.1f) %s\n", erst / basis, ZielErst,
              Urteil(erst / basis <= ZielErst));
  std::printf("  Aktualisierung auf 1.0.0.1, eine Datei geändert: %6.2f s = %.2f × volle Installation "
              "(Ziel höchstens %.1f) %s\n",
              update, update / basis, ZielAktualisierung, Urteil(update / basis <= ZielAktualisierung));
  std::printf("    = %.2f × Erstinstallation Datei für Datei (%s Ziel %.1f)\n", update / erst,
              update / erst <= ZielAktualisierung ? "auch unter dem" : "über dem", ZielAktualisierung);
  std::printf("    zum Vergleich: cp -r der installierten Fassung 1.0.0.0: %.2f s\n", kopie);
  std::printf("    je Lauf %zu Anfrage(n) auf dateien/ (Ziel 1), %llu Bytes gesendet (Ziel %llu) %s\n",
              hoechstens(updates, &Ergebnis::anfragen), static_cast<unsigned long long>(updates.back().bytes),
              static_cast<unsigned long long>(geaendertBytes), Urteil(updateGenau));
  std::printf("    davon auf %s…: %zu in %d Läufen; lokal kopiert: %d von %d Dateien (Ziel %d)\n",
              geaendert.substr(0, 18).c_str(), aufGeaenderte, Laeufe, updates.back().gemeldet - updates.back().geholt,
              Anzahl, Anzahl - 1);
  return 0;
}
