// File-by-file installs of 2,000 files (62 MiB; with "--gross" 256 MiB, the package of
// bench_installation) through the HTTPS source from nginx on 127.0.0.1, each with its
// package download (hashed as it arrives, as the launcher does), beside the full
// archive-mode install of the same files from the same server in the same run (median
// of 9 runs, each install in a process of its own, its stages, cores and peak memory
// printed beside it, and the system's load; the file system is flushed before each
// install, so that none pays for the writes of the one before and an installed
// version is on the disk, as it is long before it is updated):
// - the first install: at most 1.5 × the time of the archive-mode install, over at
//   most 8 TCP connections (counted by the server);
// - the update to the next version, which changes one file: exactly one request to
//   "dateien/" and exactly that file's bytes sent (both counted by the server), every
//   other file copied from the installed version (on every core, each copy's checksum
//   taken from the bytes it holds), in at most 0.1 × the time of the full install
//   (shown beside the first file-by-file install as well).
// "--nur-aktualisierung N": one install, then N updates alone, for a profiler.
#include <boost/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"
#include "Kindlauf.h"
#include "Plattform/System.h"
#include "Plattform/Zieldatei.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"

namespace {

namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;
using namespace velmar::aktualisierung;

constexpr int Anzahl = 2000;
constexpr int Geaendert = 1234;  // the file the next version changes
constexpr int Laeufe = 9;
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

// When the stages of one install ended, in seconds from its start; written from the
// intake's threads (its progress is reported under a lock, fetches may overlap).
struct Stufenuhr {
  Uhr::time_point anfang = Uhr::now();
  std::atomic<double> geladen{0}, pruefungEnde{0}, ersteMeldung{0}, letzteKopie{0}, letzteMeldung{0},
      holenAnfang{0}, holenEnde{0}, ende{0};

  double Jetzt() const { return std::chrono::duration<double>(Uhr::now() - anfang).count(); }
  void Merke(std::atomic<double>& wann) const {
    double frueher = 0;
    wann.compare_exchange_strong(frueher, Jetzt());
  }
  void MerkeSpaetestens(std::atomic<double>& wann) const {
    const double jetzt = Jetzt();
    for (double frueher = wann.load(); frueher < jetzt && !wann.compare_exchange_weak(frueher, jetzt);) {
    }
  }
};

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
  // The package as the launcher fetches it, hashed as its bytes arrive.
  Holergebnis LadePaket(const std::string& relativ, const fs::path& ziel) {
    Holweise weise;
    weise.Pruefsumme = true;
    return quelle_.HoleAsync(relativ, ziel, weise, {});
  }
  // The files as the launcher fetches them, hashed as their bytes arrive.
  Holergebnis HoleAsync(const std::string& relativ, const fs::path& ziel, const Holweise& weise,
                        std::stop_token abbruch) override {
    uhr.Merke(uhr.holenAnfang);
    Holergebnis ergebnis = quelle_.HoleAsync(relativ, ziel, weise, std::move(abbruch));
    if (ergebnis.Geholt() && relativ.starts_with("dateien/")) ++dateien;
    uhr.MerkeSpaetestens(uhr.holenEnde);
    return ergebnis;
  }
  std::size_t Gleichzeitig() const noexcept override { return quelle_.Gleichzeitig(); }
  bool BerichtAsync(const Starterbericht& bericht, std::stop_token abbruch) override {
    return quelle_.BerichtAsync(bericht, std::move(abbruch));
  }
  std::atomic<int> dateien{0};
  Stufenuhr uhr;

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
  // The stages, in seconds: the package's download, its checksum (and the check, which
  // accepts everything here), then for the archive mode unpacking and placing, for
  // the file-by-file mode: manifest and local file map up to the first file taken,
  // the local copies, the fetches, and writing the manifest and placing the version.
  double kerne = 0;      // the process's processor time over the wall time
  double spitzeMiB = 0;  // the process's peak resident memory
  double laden = 0, pruefung = 0, entpacken = 0, vorbereitung = 0, kopien = 0, holen = 0, abschluss = 0;
};

// Flushes the file system that holds the folder (syncfs).
void Festschreiben(const fs::path& ordner) {
  if (!velmar::bench::Programmlauf({"sync", "-f", ordner.string()}).gut) std::fprintf(stderr, "sync -f gescheitert\n");
}

// The clock of the install running now, for the store's check function.
Stufenuhr* laufendeUhr = nullptr;

// One install through a new source: the package downloaded into the store, then taken
// in, all in a process of its own (its peak memory and processor time its own); what
// the child measured comes back through `bericht`.
Ergebnis Installiere(const Ablage& ablage, const velmar::test::Nginx& server, const std::string& paketadresse,
                     const FassungsAuftrag& auftrag, std::size_t erwarteteAnfragen, const fs::path& bericht) {
  const std::size_t anfragenVorher = server.Anfragen(), verbindungenVorher = server.Verbindungen();
  const std::string paketpfad = "/" + paketadresse;
  const std::uint64_t bytesVorher = server.Bytes() - server.Bytes(paketpfad);
  const fs::path paket = ablage.Ort() / "laden.paket";
  fs::create_directories(ablage.Ort());
  // What earlier runs wrote reaches the disk first: an installed version has long
  // been written out when it is updated, and no run pays for the one before it.
  Festschreiben(ablage.Ort());
  const velmar::bench::Kindlauf lauf = velmar::bench::ImKind([&] {
    Ergebnis e;
    Zaehlende quelle(server.Https("/"), server.Zertifizierungsstelle());
    const auto anfang = Uhr::now();
    quelle.uhr.anfang = anfang;
    const Holergebnis geladen = quelle.LadePaket(paketadresse, paket);
    if (!geladen.Geholt()) {
      std::fprintf(stderr, "%s liess sich nicht laden\n", paketadresse.c_str());
      return false;
    }
    Stufenuhr& uhr = quelle.uhr;
    uhr.geladen = uhr.Jetzt();
    laufendeUhr = &uhr;
    const auto melde = [&](std::int64_t) {
      ++e.gemeldet;
      uhr.Merke(uhr.ersteMeldung);
      uhr.letzteMeldung = uhr.Jetzt();
      // The copies come first, then the fetches.
      if (uhr.holenAnfang == 0) uhr.letzteKopie = uhr.letzteMeldung.load();
    };
    const std::optional<std::string> fehler = ablage.AufnehmenAsync(paket, auftrag, quelle, {}, melde, geladen.Sha256);
    e.sekunden = std::chrono::duration<double>(Uhr::now() - anfang).count();
    uhr.ende = uhr.Jetzt();
    e.geholt = quelle.dateien.load();
    e.laden = uhr.geladen;
    e.pruefung = uhr.pruefungEnde - uhr.geladen;
    if (!auftrag.Einzeldateien) {
      e.entpacken = uhr.ende - uhr.pruefungEnde;
    } else {
      const auto frueher = [](double a, double b) { return a == 0 ? b : b == 0 ? a : std::min(a, b); };
      const double dateienAnfang = frueher(uhr.ersteMeldung, uhr.holenAnfang);
      e.vorbereitung = dateienAnfang - uhr.pruefungEnde;
      e.kopien = uhr.letzteKopie > 0 ? uhr.letzteKopie - dateienAnfang : 0;
      e.holen = uhr.holenEnde > 0 ? uhr.holenEnde - uhr.holenAnfang : 0;
      const double letzte = std::max(uhr.letzteMeldung.load(), uhr.holenEnde.load());
      e.abschluss = uhr.ende - letzte;
    }
    if (fehler) {
      std::fprintf(stderr, "%s\n", fehler->c_str());
      return false;
    }
    FILE* datei = std::fopen(bericht.c_str(), "w");
    if (!datei) return false;
    std::fprintf(datei, "%.9f %d %d %.9f %.9f %.9f %.9f %.9f %.9f %.9f\n", e.sekunden, e.geholt, e.gemeldet, e.laden,
                 e.pruefung, e.entpacken, e.vorbereitung, e.kopien, e.holen, e.abschluss);
    return std::fclose(datei) == 0;
  });
  fs::remove(paket);
  Ergebnis e;
  FILE* datei = lauf.gut ? std::fopen(bericht.c_str(), "r") : nullptr;
  e.gut = datei && std::fscanf(datei, "%lf %d %d %lf %lf %lf %lf %lf %lf %lf", &e.sekunden, &e.geholt, &e.gemeldet,
                               &e.laden, &e.pruefung, &e.entpacken, &e.vorbereitung, &e.kopien, &e.holen,
                               &e.abschluss) == 10;
  if (datei) std::fclose(datei);
  fs::remove(bericht);
  // The whole child's processor time over the install's time: the process's start
  // and end cost a little more of it.
  e.kerne = e.sekunden > 0 ? lauf.cpuSekunden / e.sekunden : 0;
  e.spitzeMiB = lauf.spitzeMiB;
  // nginx logs a request just after answering it; one more than expected would show up too.
  const std::size_t nachher =
      server.WarteAufAnfragen(anfragenVorher + erwarteteAnfragen + 1, {}, std::chrono::milliseconds(500));
  e.anfragen = nachher - anfragenVorher - 1;  // without the package's
  e.verbindungen = server.Verbindungen() - verbindungenVorher;
  e.bytes = server.Bytes() - server.Bytes(paketpfad) - bytesVorher;
  return e;
}

double Median(std::vector<double> werte) {
  std::sort(werte.begin(), werte.end());
  return werte[werte.size() / 2];
}

// The system's load over the last minute (other work beside the benchmark); 0 where
// the system does not say.
double Last() {
  std::ifstream datei("/proc/loadavg");
  double last = 0;
  datei >> last;
  return last;
}

const char* Urteil(bool erreicht) { return erreicht ? "erreicht" : "VERFEHLT"; }

// The median of one stage over the runs, in ms.
double StufeMs(const std::vector<Ergebnis>& reihe, double Ergebnis::*stufe) {
  std::vector<double> werte;
  for (const Ergebnis& e : reihe) werte.push_back(e.*stufe * 1000);
  return Median(werte);
}

void DruckeStufen(const std::vector<Ergebnis>& reihe) {
  std::printf("      Stufen (ms, Mediane): Paket laden %.1f, Prüfsumme und Prüfung %.1f",
              StufeMs(reihe, &Ergebnis::laden), StufeMs(reihe, &Ergebnis::pruefung));
  if (reihe.front().entpacken > 0) {
    std::printf(", Entpacken, festschreiben und einsetzen %.1f", StufeMs(reihe, &Ergebnis::entpacken));
  } else {
    std::printf(", Manifest und lokale Dateien %.1f, Kopien %.1f, Holen %.1f, "
                "Manifest schreiben, festschreiben und einsetzen %.1f",
                StufeMs(reihe, &Ergebnis::vorbereitung), StufeMs(reihe, &Ergebnis::kopien),
                StufeMs(reihe, &Ergebnis::holen), StufeMs(reihe, &Ergebnis::abschluss));
  }
  double spitze = 0;
  for (const Ergebnis& e : reihe) spitze = std::max(spitze, e.spitzeMiB);
  std::printf("; %.1f Kerne, höchstens %.1f MiB\n", StufeMs(reihe, &Ergebnis::kerne) / 1000, spitze);
}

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
  const fs::path bericht = ordner / "bericht.txt";

  const auto vorgaben = [&](const std::string& name) {
    AblageVorgaben v;
    v.Ort = (ordner / name).string();
    v.Rid = "linux-x64";
    v.Hauptprogramm = "App";
    v.GanzerOrdner = true;
    v.Pruefung = [](velmar::aktualisierung::Paketdatei&, const FassungsAuftrag&, const std::string&,
                    const std::string&) {
      if (laufendeUhr) laufendeUhr->pruefungEnde = laufendeUhr->Jetzt();
      return velmar::Fehlermeldung();
    };
    return v;
  };

  const auto sekunden = [](const std::vector<Ergebnis>& reihe) {
    std::vector<double> werte;
    for (const Ergebnis& e : reihe) werte.push_back(e.sekunden);
    return Median(werte);
  };
  // For a profiler: one installed version, then only updates to the next one.
  if (argc > 2 && std::string(argv[1]) == "--nur-aktualisierung") {
    const Ablage ablage(vorgaben("ablage"));
    Installiere(ablage, server, v1.first.filename().string(), v1.second, Anzahl, bericht);
    std::vector<Ergebnis> updates;
    for (int i = 0; i < std::atoi(argv[2]); ++i) {
      fs::remove_all(ordner / "ablage" / "fassungen" / "1.0.0.1");
      updates.push_back(Installiere(ablage, server, v2.first.filename().string(), v2.second, 1, bericht));
      if (!updates.back().gut) return 1;
    }
    std::printf("Aktualisierung: %.3f s\n", sekunden(updates));
    DruckeStufen(updates);
    return 0;
  }
  std::vector<Ergebnis> archivlaeufe, erste, updates;
  const double lastVorher = Last();
  for (int lauf = 0; lauf < Laeufe; ++lauf) {
    fs::remove_all(ordner / "archivablage");
    fs::remove_all(ordner / "ablage");
    const Ablage archivablage(vorgaben("archivablage"));
    const Ablage ablage(vorgaben("ablage"));
    archivlaeufe.push_back(Installiere(archivablage, server, archiv, archivauftrag, 0, bericht));
    erste.push_back(Installiere(ablage, server, v1.first.filename().string(), v1.second, Anzahl, bericht));
    updates.push_back(Installiere(ablage, server, v2.first.filename().string(), v2.second, 1, bericht));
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
              "(Median von %d Läufen, jeweils mit dem Laden des Pakets; %zu Kerne, Last %.1f vorher, %.1f nachher)\n",
              Anzahl, static_cast<double>(gesamt) / (1024.0 * 1024.0), Laeufe, velmar::system::Kerne(), lastVorher,
              Last());
  std::printf("  volle Archiv-Installation derselben Dateien (Basis): %7.3f s, %zu Verbindung(en)\n", basis,
              hoechstens(archivlaeufe, &Ergebnis::verbindungen));
  DruckeStufen(archivlaeufe);
  std::printf("  Erstinstallation 1.0.0.0 Datei für Datei:      %7.3f s, %zu Anfragen, %zu Verbindungen "
              "(Ziel höchstens %zu) %s\n",
              erst, hoechstens(erste, &Ergebnis::anfragen), verbindungen, ZielVerbindungen,
              Urteil(verbindungen <= ZielVerbindungen));
  DruckeStufen(erste);
  std::printf("    Verhältnis zur Basis: %.2f (Ziel höchstens %.1f) %s\n", erst / basis, ZielErst,
              Urteil(erst / basis <= ZielErst));
  std::printf("  Aktualisierung auf 1.0.0.1, eine Datei geändert: %7.3f s = %.2f × volle Installation "
              "(Ziel höchstens %.1f) %s\n",
              update, update / basis, ZielAktualisierung, Urteil(update / basis <= ZielAktualisierung));
  DruckeStufen(updates);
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
