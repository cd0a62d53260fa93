#include "Global.Aktualisierung/Ablage/Paketaufnahme.h"

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Global.Aktualisierung/Ablage/Dateisuche.h"
#include "Global.Aktualisierung/Ablage/Dateivorrat.h"
#include "Global.Aktualisierung/Ablage/Entpacker.h"
#include "Global.Aktualisierung/Ablage/Fassungsbau.h"
#include "Global.Aktualisierung/Ablage/Ladepaket.h"
#include "Global.Paketvertrag/Fassungsnummer.h"
#include "Global.Aktualisierung/Quellen/IQuelle.h"
#include "Global.Aktualisierung/Ablage/Stueckbau.h"
#include "Plattform/Reihenarbeit.h"
#include "Plattform/Dateien.h"
#include "Plattform/Dateirechte.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Sha256.h"
#include "Plattform/System.h"
#include "Plattform/Text.h"
#include "Plattform/Zieldatei.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

namespace {

constexpr const char* Manifestdatei = ".velmar-manifest.json";
// The stored manifest is the canonical form of one that was at most 64 MiB in its
// package; escaping and indentation can make it a few times larger, never more.
constexpr std::uint64_t GespeichertesManifestHoechstens = 4 * Fassungsbau::HoechstManifest;

// The work folders of one intake. Whatever way the intake ends, the work folder goes
// (errors while removing it are left to the next clean-up).
struct Arbeitsorte {
  Arbeitsorte(const Ablage& ablage, const std::string& fassung)
      : ziel(ablage.Fassungsordner(fassung)),
        teil(ablage.Fassungsordner(fassung + ".teil")),
        roh(teil / "roh"),
        flach(teil / "flach") {}
  ~Arbeitsorte() { TryWeg(teil); }
  Arbeitsorte(const Arbeitsorte&) = delete;
  Arbeitsorte& operator=(const Arbeitsorte&) = delete;

  const fs::path ziel, teil, roh, flach;
};

// What ends an intake with a message instead of an error: outside conditions, never
// programming errors or cancellation.
bool Meldbar(const Fehler& f, bool ungueltigeDatenAuch) {
  return f.IstEinAusgabeOderZugriff() || (ungueltigeDatenAuch && f.Art() == Fehlerart::UngueltigeDaten);
}

bool Existiert(const fs::path& pfad) { return dateien::Vorhanden(pfad, dateien::Verweise::Selbst); }

// Removes an earlier copy of the version. Removing a tree takes time, and a process
// that dies meanwhile must not leave half a version under the version's name: the copy
// is renamed into the work folder first (one step), and removed there.
void EntferneZiel(const Arbeitsorte& orte) {
  if (!Existiert(orte.ziel)) return;
  dateien::ErstelleOrdner(orte.teil);
  const fs::path alt = orte.teil / "alt";
  Weg(alt);
  if (!dateien::VerschiebeOhneErsetzen(orte.ziel, alt))
    WirfSystemfehler(EEXIST, "Verschieben nach „" + dateien::Utf8(alt) + "“");
  Weg(alt);
}

// After a failure the version must not stay behind; should even that fail, what is
// left of it at least no longer counts as installed once its main program is gone.
void EntferneZielNachFehler(const Arbeitsorte& orte) noexcept {
  try {
    EntferneZiel(orte);
  } catch (...) {
    TryWeg(orte.ziel);
  }
}

// The package opened once, hashed and checked; what is unpacked or read from it
// later is this open file.
struct Paketurteil {
  std::optional<std::string> prueffehler;  // the checksum or the check refused it
  bool pruefsummeFalsch = false;
};

// `bekannt`: the package's SHA-256 as its bytes were written by the download, so that
// they are not read once more for it.
Paketurteil PruefePaket(const Ablage& ablage, Paketdatei& paket, const FassungsAuftrag& a,
                        const std::optional<std::string>& bekannt, std::stop_token abbruch) {
  const std::string sha = bekannt ? *bekannt : Sha256::VonDatei(paket.Datei(), paket.Pfad(), std::move(abbruch));
  if (!text::GleichOhneFall(sha, a.Sha256)) return {std::nullopt, true};
  const Paketpruefung& pruefung = ablage.Vorgaben().Pruefung;
  if (!pruefung) WirfArgument("Pruefung");
  return {pruefung(paket, a, ablage.Vorgaben().Rid, sha), false};
}

// The mandatory programs, then the main program, as file names: the first one the
// selection excludes.
std::optional<std::string> ErstesAusgeschlossenes(const Ablage& ablage, const Teilauswahl& auswahl) {
  std::vector<std::string> namen = ablage.Pflicht();
  namen.push_back(ablage.Vorgaben().Hauptprogramm);
  for (const std::string& name : namen) {
    std::string datei = ablage.Datei(name);
    if (auswahl.Ausgeschlossen(datei)) return datei;
  }
  return std::nullopt;
}

// Without the execute permission a version unpacked from an archive made on Windows
// could not be started here.
void MacheProgrammeAusfuehrbar(const Ablage& ablage, const fs::path& flach) {
  const AblageVorgaben& v = ablage.Vorgaben();
  std::vector<std::string> namen{v.Hauptprogramm};
  if (v.Starter) namen.push_back(*v.Starter);
  for (const std::string& name : ablage.Pflicht()) namen.push_back(name);
  if (v.Programme) namen.insert(namen.end(), v.Programme->begin(), v.Programme->end());
  for (const std::string& name : namen) {
    if (!name.empty()) dateien::MacheAusfuehrbar(flach / dateien::Pfad(ablage.Datei(name)));
  }
}

// A file that the system would run: a script ("#!") or an executable of ELF or
// Mach-O (32 and 64 bit, both byte orders, universal). The archive mode keeps the
// permission the maker gave; a file fetched alone has none, so it is told by the
// file's first bytes (four are enough).
bool IstProgrammanfang(std::string_view kopf) {
  if (kopf.starts_with("#!")) return true;
  if (kopf.size() < 4) return false;
  for (const std::string_view magie : {std::string_view("\x7F" "ELF"), std::string_view("\xFE\xED\xFA\xCE"),
                                       std::string_view("\xCE\xFA\xED\xFE"), std::string_view("\xFE\xED\xFA\xCF"),
                                       std::string_view("\xCF\xFA\xED\xFE"), std::string_view("\xCA\xFE\xBA\xBE")}) {
    if (kopf.substr(0, 4) == magie) return true;
  }
  return false;
}

// The same for the first bytes of an open file.
bool IstProgrammdatei(const dateien::Deskriptor& d, const fs::path& datei) {
  d.ZumAnfang(datei);
  char anfang[Dateivorrat::Abzug::Anfang] = {};
  std::size_t gelesen = 0;
  while (gelesen < sizeof anfang) {
    const std::size_t n = d.Lies(anfang + gelesen, sizeof anfang - gelesen, datei);
    if (n == 0) break;
    gelesen += n;
  }
  return IstProgrammanfang(std::string_view(anfang, gelesen));
}

// The last steps of both modes: the old copy goes, the new one takes its name at once.
// What the name publishes is on the disk before it, and the name itself after it, so
// that no power loss leaves a version of empty files under its name.
void SetzeEin(const Ablage& ablage, const Arbeitsorte& orte, dateien::Festschreibweise weise,
              std::stop_token abbruch) {
  const AblageVorgaben& v = ablage.Vorgaben();
  MacheProgrammeAusfuehrbar(ablage, orte.flach);
  dateien::BaumFestschreiben(orte.flach, weise, abbruch);
  EntferneZiel(orte);
  VerschiebeAsync(orte.flach, orte.ziel, abbruch, v.Verschiebeversuche, v.Verschiebepause);
  dateien::OrdnerFestschreiben(orte.ziel.parent_path());
}

// The package's SHA-256 on a thread of its own, beside the check and the unpacking
// that read the same open file at their own offsets. Stopped and waited for on
// every path.
class Paketpruefsumme {
 public:
  Paketpruefsumme(const Paketdatei& paket, std::stop_token abbruch)
      : weiter_(std::move(abbruch), Halt{stop_}), faden_([this, &paket] {
          try {
            sha_ = Sha256::VonGanzerDatei(paket.Datei(), paket.Pfad(), stop_.get_token());
          } catch (...) {
            fehler_ = std::current_exception();
          }
        }) {}
  ~Paketpruefsumme() {
    stop_.request_stop();
    if (faden_.joinable()) faden_.join();
  }
  // The lower-case hexadecimal digest; the hash's own error raised again.
  const std::string& Ergebnis() {
    if (faden_.joinable()) faden_.join();
    if (fehler_) std::rethrow_exception(fehler_);
    return sha_;
  }

 private:
  struct Halt {
    std::stop_source& stop;
    void operator()() const noexcept { stop.request_stop(); }
  };
  std::stop_source stop_;
  std::stop_callback<Halt> weiter_;
  std::string sha_;
  std::exception_ptr fehler_;
  std::thread faden_;
};

// Archive mode after the checks; an error text (without the "Paket" prefix) when the
// package lacks what a version needs. What the check wrote into "roh" while it read
// the payload stays; the rest of the archive is unpacked beside it.
std::optional<std::string> BaueAusArchiv(const Ablage& ablage, const Arbeitsorte& orte, const Paketdatei& paket,
                                         const Entpacker::Zugleich& vorab, std::stop_token abbruch) {
  const AblageVorgaben& v = ablage.Vorgaben();
  if (paket.Archiv() != nullptr && vorab.Brauchbar()) {
    Entpacker::Zip(*paket.Archiv(), orte.roh, abbruch, &vorab);
  } else {
    Weg(orte.roh);
    dateien::ErstelleOrdner(orte.roh);
    EntpackenAsync(paket, orte.roh, abbruch);
  }

  const std::string hauptprogramm = ablage.Datei(v.Hauptprogramm);
  const std::optional<fs::path> fundort = SucheDatei(orte.roh, hauptprogramm);
  if (!fundort) return hauptprogramm + " fehlt.";
  const fs::path programmordner = fundort->parent_path();
  for (const std::string& pflicht : ablage.Pflicht()) {
    std::string datei = ablage.Datei(pflicht);
    if (!dateien::IstDatei(programmordner / dateien::Pfad(datei))) return datei + " fehlt.";
  }

  if (v.GanzerOrdner) {
    const Teilauswahl auswahl = ablage.LiesTeilauswahl();
    if (auto datei = ErstesAusgeschlossenes(ablage, auswahl)) return *datei + " ist in der Teilauswahl ausgeschlossen.";
    dateien::Verschiebe(programmordner, orte.flach);
    ablage.EntferneAusgeschlossene(orte.flach, auswahl);
  } else {
    dateien::ErstelleOrdner(orte.flach);
    for (const std::string& name : v.Programme.value_or(std::vector<std::string>{v.Hauptprogramm})) {
      const std::string datei = ablage.Datei(name);
      const fs::path von = programmordner / dateien::Pfad(datei);
      const fs::path nach = orte.flach / dateien::Pfad(datei);
      if (!dateien::IstDatei(von) || Existiert(nach)) continue;
      dateien::ErstelleOrdner(nach.parent_path());
      dateien::KopiereUeber(von, nach, abbruch);
    }
  }
  // The downloaded package beside it is unwritten yet and goes soon: not the whole
  // file system, only the version's own files.
  SetzeEin(ablage, orte, dateien::Festschreibweise::JedeDatei, abbruch);
  return std::nullopt;
}

// What fetching one file of the manifest gave: nothing, nothing because the source
// stopped sending, the file, or the file already checked against the manifest's
// SHA-256 (read back, or hashed as it was written).
enum class Geholt { Nein, Stillstand, Ja, Geprueft };
using Dateiholer = std::function<Geholt(const ManifestDatei& datei, const fs::path& ziel, std::stop_token)>;

// Whether the files may be fetched at once: not when a path is the folder of another
// (such a version cannot be assembled, and which fault shows first would depend on
// the order in which the files arrive). Compared ignoring case, as on Windows.
bool PfadeUnabhaengig(const std::vector<ManifestDatei>& liste) {
  std::unordered_set<std::string_view, text::OhneFallHash, text::OhneFallGleich> pfade;
  for (const ManifestDatei& datei : liste) pfade.insert(datei.Pfad);
  for (const ManifestDatei& datei : liste) {
    std::string_view ordner = datei.Pfad;
    for (std::size_t schnitt = ordner.rfind('/'); schnitt != std::string_view::npos; schnitt = ordner.rfind('/')) {
      ordner = ordner.substr(0, schnitt);
      if (pfade.contains(ordner)) return false;
    }
  }
  return true;
}

// The files of this runtime identifier in the manifest a version folder keeps;
// nothing when it has none or one that does not read.
std::optional<std::vector<ManifestDatei>> GespeicherteDateien(const Ablage& ablage, const fs::path& ordner) {
  const fs::path manifestdatei = ordner / Manifestdatei;
  if (!Existiert(manifestdatei)) return std::nullopt;
  const std::optional<std::string> text = dateien::LiesTextBegrenzt(manifestdatei, GespeichertesManifestHoechstens);
  if (!text) return std::nullopt;
  const Manifestergebnis gelesen = Fassungsmanifest::Lies(*text);
  if (!gelesen.Manifest) return std::nullopt;
  return gelesen.Manifest->DateienFuer(ablage.Vorgaben().Rid);
}

// The installed versions, oldest first, with the files their stored manifests list;
// a version whose manifest cannot be read (input/output, access) has none.
std::vector<Dateivorrat::Fassung> GespeicherteFassungen(const Ablage& ablage) {
  std::vector<Dateivorrat::Fassung> fassungen;
  for (const std::string& fassung : ablage.Installiert()) {
    fs::path ordner = ablage.Fassungsordner(fassung);
    try {
      if (std::optional<std::vector<ManifestDatei>> eigene = GespeicherteDateien(ablage, ordner))
        fassungen.push_back({std::move(ordner), std::move(*eigene)});
    } catch (const Fehler& f) {
      if (!f.IstEinAusgabeOderZugriff()) throw;
    }
  }
  return fassungen;
}

// The pieces a changed large file may be assembled from: the files of the active
// version, or of the newest installed one that was taken in file by file.
Stueckvorrat AktiverVorrat(const Ablage& ablage) {
  std::vector<std::string> fassungen = ablage.Installiert();
  if (const StandZeiger stand = ablage.LiesStand(); stand && stand->Aktiv) fassungen.push_back(*stand->Aktiv);
  for (auto fassung = fassungen.rbegin(); fassung != fassungen.rend(); ++fassung) {
    const fs::path ordner = ablage.Fassungsordner(*fassung);
    try {
      if (std::optional<std::vector<ManifestDatei>> dateien = GespeicherteDateien(ablage, ordner))
        return Stueckvorrat(ordner, std::move(*dateien));
    } catch (const Fehler& f) {
      if (!f.IstEinAusgabeOderZugriff()) throw;
    }
  }
  return {};
}

// Work done beside the intake's own on a thread of its own, or when it is asked for
// where no thread is to be had.
constexpr std::launch Nebenher = std::launch::async | std::launch::deferred;

// How many files are taken at once, and how many of them may be fetched at once.
struct Gleichzeitigkeit {
  std::size_t faeden = 1;
  std::size_t holen = 1;

  // Local copies and their checks take a core each; the source gets no more
  // fetches at once than it serves well.
  static Gleichzeitigkeit Fuer(const IQuelle& quelle) {
    const std::size_t kerne = std::clamp<std::size_t>(system::Kerne(), 1, 16);
    return {std::max(kerne, quelle.Gleichzeitig()), quelle.Gleichzeitig()};
  }
};

// File-by-file mode after the checks; an error text (without the "Fassung" prefix)
// when a file cannot be had as the manifest describes it. Several files are copied
// (from `lokal`, the installed versions' files) or fetched at once, with the outcome
// of taking them in manifest order.
std::optional<std::string> BaueAusDateien(const Ablage& ablage, const Arbeitsorte& orte, const Dateivorrat& lokal,
                                          const Fassungsmanifest& manifest, const std::vector<ManifestDatei>& liste,
                                          const Dateiholer& holen, Gleichzeitigkeit gleichzeitig,
                                          std::stop_token abbruch, const Paketaufnahme::Fortschritt& fortschritt) {
  Weg(orte.teil);
  dateien::ErstelleOrdner(orte.flach);
  // The stored manifest's canonical text is made while the files are taken in.
  std::future<std::string> abgelegt =
      std::async(Nebenher, [&manifest] { return Fassungsmanifest::ZuJson(manifest); });

  // Folders are made, and progress is reported, one file at a time; each folder once.
  std::mutex ordnerSperre;
  std::set<fs::path> ordner;
  std::mutex fortschrittSperre;
  // One file: copied from an installed version (unless `nurHolen`), else fetched
  // (unless `nurKopieren`: then a file that could not be copied is left for later).
  enum class Weg { Beides, NurKopieren, NurHolen };
  std::vector<char> nachholen(liste.size(), 0);
  const auto nimm = [&](std::size_t stelle, Weg weg, std::stop_token stop) -> std::optional<std::string> {
    const ManifestDatei& datei = liste[stelle];
    const fs::path ziel = orte.flach / dateien::Pfad(datei.Pfad);
    {
      const std::lock_guard sperre(ordnerSperre);
      if (!ordner.contains(ziel.parent_path())) {
        dateien::ErstelleOrdner(ziel.parent_path());
        ordner.insert(ziel.parent_path());
      }
    }
    const std::optional<Dateivorrat::Abzug> kopie =
        weg != Weg::NurHolen ? lokal.Kopiere(datei.Sha256, ziel, stop) : std::nullopt;
    if (!kopie && weg == Weg::NurKopieren) {
      nachholen[stelle] = 1;
      return std::nullopt;
    }
    const Geholt geholt = kopie ? Geholt::Geprueft : holen(datei, ziel, stop);
    if (geholt == Geholt::Nein) return datei.Pfad + " liess sich nicht laden.";
    if (geholt == Geholt::Stillstand) return std::string(Ladepaket::Stillstand);

    // A local copy that changed while keeping its size fails here too: it is not
    // fetched instead, since a store whose files change under it needs a look. A
    // copy's length, checksum and first bytes come from the copy as it was made; a
    // fetched file's from one opening of it.
    const auto falsch = [&datei] { return datei.Pfad + " hat die falsche Prüfsumme – nicht ausgeführt."; };
    bool programm = false;
    if (kopie) {
      if (kopie->groesse != static_cast<std::uint64_t>(datei.Groesse) || kopie->sha256 != datei.Sha256)
        return falsch();
      programm = IstProgrammanfang(kopie->anfang);
    } else {
      if (dateien::Dateigroesse(ziel) != static_cast<std::uint64_t>(datei.Groesse)) return falsch();
      const dateien::Deskriptor d = dateien::OeffneZumLesen(ziel);
      if (geholt != Geholt::Geprueft && Sha256::VonDatei(d, ziel, stop) != datei.Sha256) return falsch();
      programm = IstProgrammdatei(d, ziel);
    }
    if (programm) dateien::MacheAusfuehrbar(ziel);
    if (fortschritt) {
      const std::lock_guard sperre(fortschrittSperre);
      fortschritt(datei.Groesse);
    }
    return std::nullopt;
  };
  // The stop request is looked at before each file as well: the kernel copies a small
  // file in one piece.
  if (gleichzeitig.faeden <= 1 || !PfadeUnabhaengig(liste)) {
    const Reihenschritt schritt = [&](std::size_t stelle, std::stop_token stop) {
      return nimm(stelle, Weg::Beides, std::move(stop));
    };
    if (std::optional<std::string> fehler = ErledigeInReihe(liste.size(), 1, schritt, abbruch)) return fehler;
  } else {
    // Two rows with the outcome of one walk through the manifest: first every file an
    // installed version has, copied and checked on every core; then, on as many
    // threads as the source serves, the files to fetch (and those whose copy failed)
    // in manifest order, but only those before the first file the first row failed
    // on, whose message stands unless a fetch before it fails.
    std::vector<std::size_t> kopieren, laden;
    for (std::size_t i = 0; i < liste.size(); ++i) {
      if (lokal.Hat(liste[i].Sha256)) kopieren.push_back(i);
    }
    // The steps before the first failure of a row all succeeded: the first text found
    // is that failure's.
    std::vector<std::optional<std::string>> texte(kopieren.size());
    const Reihenschritt kopiere = [&](std::size_t k, std::stop_token stop) {
      texte[k] = nimm(kopieren[k], Weg::NurKopieren, std::move(stop));
      return texte[k];
    };
    const std::optional<std::string> erster = ErledigeInReihe(kopieren.size(), gleichzeitig.faeden, kopiere, abbruch);
    std::size_t bis = liste.size();
    if (erster) {
      const auto k = std::find_if(texte.begin(), texte.end(), [](const auto& t) { return t.has_value(); });
      bis = kopieren[static_cast<std::size_t>(k - texte.begin())];
    }
    for (std::size_t i = 0; i < bis; ++i) {
      if (!lokal.Hat(liste[i].Sha256) || nachholen[i]) laden.push_back(i);
    }
    const Reihenschritt lade = [&](std::size_t k, std::stop_token stop) {
      return nimm(laden[k], Weg::NurHolen, std::move(stop));
    };
    if (std::optional<std::string> fehler = ErledigeInReihe(laden.size(), gleichzeitig.holen, lade, abbruch))
      return fehler;
    if (erster) return erster;
  }

  // A new file in a folder no one sees before it is renamed: nothing to replace
  // atomically, and it lasts as the version's files last.
  dateien::Zieldatei manifestdatei(orte.flach / Manifestdatei);
  manifestdatei.Schreibe(abgelegt.get());
  manifestdatei.Schliesse();
  // Many files, no large download beside them: one flush of the file system costs
  // less than one per file.
  SetzeEin(ablage, orte, dateien::Festschreibweise::Dateisystem, abbruch);
  return std::nullopt;
}

std::optional<std::string> NimmEinzelnAuf(const Ablage& ablage, const fs::path& paket, const FassungsAuftrag& a,
                                          const Dateiholer& holen, Gleichzeitigkeit gleichzeitig,
                                          std::stop_token abbruch, const Paketaufnahme::Fortschritt& fortschritt,
                                          const std::optional<std::string>& sha256 = std::nullopt) {
  // The installed versions' stored manifests are read while the package is checked;
  // reading changes nothing, and what is read is dropped when the check refuses.
  std::future<Dateivorrat> gespeichert =
      std::async(Nebenher, [&ablage] { return Dateivorrat(GespeicherteFassungen(ablage)); });
  Paketaufnahme::Manifestpruefung pruefung = Paketaufnahme(ablage).PruefeManifestAsync(paket, a, abbruch, sha256);
  if (pruefung.Fehler) return pruefung.Fehler;

  const Teilauswahl auswahl = ablage.LiesTeilauswahl();
  std::vector<ManifestDatei> behalten;
  for (ManifestDatei& datei : pruefung.Dateien) {
    if (!auswahl.Ausgeschlossen(datei.Pfad)) behalten.push_back(std::move(datei));
  }

  const Dateivorrat lokal = gespeichert.get();
  const Arbeitsorte orte(ablage, a.Fassung);
  std::optional<std::string> fehler;
  try {
    fehler = BaueAusDateien(ablage, orte, lokal, *pruefung.Manifest, behalten, holen, gleichzeitig, abbruch,
                            fortschritt);
    if (!fehler) return std::nullopt;
  } catch (const Fehler& f) {
    if (!Meldbar(f, false)) throw;
    fehler = f.what();
  }
  EntferneZielNachFehler(orte);
  return "Fassung " + a.Fassung + ": " + *fehler;
}

// One pass over the payload: the work folder is made before the check, which writes
// each member into it as it hashes it; the package's own SHA-256, unless known, is
// computed beside it. Nothing of it counts until both the checksum and the check
// allow it; otherwise the work folder goes with the rest.
std::optional<std::string> NimmArchivAuf(const Ablage& ablage, Paketdatei& datei, const FassungsAuftrag& a,
                                         std::optional<std::string> sha, std::stop_token abbruch) {
  if (sha) sha = text::AsciiKlein(*sha);
  const std::string& fassung = a.Fassung;
  const Paketpruefung& pruefung = ablage.Vorgaben().Pruefung;
  if (!pruefung) WirfArgument("Pruefung");

  const Arbeitsorte orte(ablage, fassung);
  // Until the package is accepted the store stays as it was: a "fassungen" made for
  // the work folder goes again with it.
  struct Unangetastet {
    std::optional<fs::path> neu;
    ~Unangetastet() {
      if (neu) TryWeg(*neu);
    }
  } unangetastet{Existiert(ablage.Fassungen()) ? std::nullopt : std::optional<fs::path>(ablage.Fassungen())};
  Weg(orte.teil);
  dateien::ErstelleOrdner(orte.roh);
  Entpacker::Zugleich vorab(orte.roh, abbruch);
  std::optional<std::string> prueffehler;
  {
    std::optional<Paketpruefsumme> pruefsumme;
    if (!sha) pruefsumme.emplace(datei, abbruch);
    datei.EntpackeNach(&vorab);
    struct Zuruecknehmen {
      Paketdatei& datei;
      ~Zuruecknehmen() { datei.EntpackeNach(nullptr); }
    } zuruecknehmen{datei};
    // A check beside the hash sees the order's checksum: its verdict counts only if
    // the file turns out to have it.
    prueffehler = pruefung(datei, a, ablage.Vorgaben().Rid, sha ? *sha : text::AsciiKlein(a.Sha256));
    if (pruefsumme) sha = pruefsumme->Ergebnis();
  }
  if (abbruch.stop_requested()) WirfAbbruch();
  if (!text::GleichOhneFall(*sha, a.Sha256)) return "Paket " + fassung + ": Prüfsumme stimmt nicht.";
  if (prueffehler) return "Paket " + fassung + ": " + *prueffehler;
  unangetastet.neu.reset();

  std::optional<std::string> fehler;
  try {
    fehler = BaueAusArchiv(ablage, orte, datei, vorab, abbruch);
    if (!fehler) return std::nullopt;
  } catch (const Fehler& f) {
    if (!Meldbar(f, true)) throw;
    fehler = f.what();
  }
  EntferneZielNachFehler(orte);
  return "Paket " + fassung + ": " + *fehler;
}

}  // namespace

std::optional<std::string> Paketaufnahme::AufnehmenAsync(const fs::path& paket, const FassungsAuftrag& a,
                                                         IQuelle& quelle, std::stop_token abbruch,
                                                         const Fortschritt& fortschritt,
                                                         const std::optional<std::string>& sha256) const {
  if (!a.Einzeldateien) return AufnehmenAsync(paket, a, abbruch, sha256);
  // A source never gets to send more than the manifest announces for a file. Files
  // are fetched on as many threads at once as the source serves well; a large one
  // from the pieces of the installed version and ranges where the source has a map.
  Stueckbau stueckbau(quelle, [this] { return AktiverVorrat(ablage_); },
                      ablage_.Fassungsordner(a.Fassung + ".teil") / "stuecke");
  const Dateiholer holen = [&](const ManifestDatei& datei, const fs::path& ziel, std::stop_token stop) {
    if (stueckbau.Baue(datei, ziel, stop)) return Geholt::Geprueft;
    Holweise weise;
    weise.Hoechstens = static_cast<std::uint64_t>(datei.Groesse);
    weise.Pruefsumme = true;
    const Holergebnis geholt = quelle.HoleAsync("dateien/" + datei.Sha256, ziel, weise, std::move(stop));
    if (geholt.Ausgang == Holausgang::Stillstand) return Geholt::Stillstand;
    if (!geholt.Geholt()) return Geholt::Nein;
    return geholt.Sha256 == datei.Sha256 ? Geholt::Geprueft : Geholt::Ja;
  };
  return NimmEinzelnAuf(ablage_, paket, a, holen, Gleichzeitigkeit::Fuer(quelle), std::move(abbruch), fortschritt,
                        sha256);
}

std::optional<std::string> Paketaufnahme::AufnehmenAsync(const fs::path& paket, const FassungsAuftrag& a,
                                                         std::stop_token abbruch,
                                                         const std::optional<std::string>& sha256) const {
  if (!Fassungsnummer::Gueltig(a.Fassung)) return "Ungültige Fassung " + a.Fassung + ".";
  Paketdatei datei(paket);
  // A fetched copy is hashed first, unless its download hashed it as it wrote it:
  // the check never sees a copy with the wrong checksum.
  std::string sha = sha256 ? *sha256 : Sha256::VonDatei(datei.Datei(), datei.Pfad(), abbruch);
  if (!text::GleichOhneFall(sha, a.Sha256)) return "Paket " + a.Fassung + ": Prüfsumme stimmt nicht.";
  return NimmArchivAuf(ablage_, datei, a, std::move(sha), std::move(abbruch));
}

std::optional<std::string> Paketaufnahme::AufnehmenAsync(Paketdatei& datei, const FassungsAuftrag& a,
                                                         std::stop_token abbruch,
                                                         const std::optional<std::string>& sha256) const {
  if (!Fassungsnummer::Gueltig(a.Fassung)) return "Ungültige Fassung " + a.Fassung + ".";
  if (abbruch.stop_requested()) WirfAbbruch();
  if (sha256 && !text::GleichOhneFall(*sha256, a.Sha256)) return "Paket " + a.Fassung + ": Prüfsumme stimmt nicht.";
  // Without it, a package read where it lies is hashed beside its check and unpacking.
  return NimmArchivAuf(ablage_, datei, a, sha256, std::move(abbruch));
}

std::optional<std::string> Paketaufnahme::AufnehmenEinzelnAsync(const fs::path& paket, const FassungsAuftrag& a,
                                                                const Holen& holen, std::stop_token abbruch,
                                                                const Fortschritt& fortschritt) const {
  if (!holen) WirfArgument("holen");
  const Dateiholer dateiholer = [&holen](const ManifestDatei& datei, const fs::path& ziel, std::stop_token stop) {
    return holen(datei.Sha256, ziel, std::move(stop)) ? Geholt::Ja : Geholt::Nein;
  };
  // Nothing says that an arbitrary fetch function may run on several threads.
  return NimmEinzelnAuf(ablage_, paket, a, dateiholer, Gleichzeitigkeit{}, std::move(abbruch), fortschritt);
}

Paketaufnahme::Manifestpruefung Paketaufnahme::PruefeManifestAsync(const fs::path& paket, const FassungsAuftrag& a,
                                                                   std::stop_token abbruch,
                                                                   const std::optional<std::string>& sha256) const {
  const std::string& fassung = a.Fassung;
  const auto fehler = [](std::string text) { return Manifestpruefung{std::nullopt, {}, std::move(text)}; };
  if (!Fassungsnummer::Gueltig(fassung)) return fehler("Ungültige Fassung " + fassung + ".");
  Paketdatei offen(paket);
  const Paketurteil stand = PruefePaket(ablage_, offen, a, sha256, abbruch);
  if (stand.pruefsummeFalsch) return fehler("Manifest " + fassung + ": Prüfsumme stimmt nicht.");
  if (stand.prueffehler) return fehler("Manifest " + fassung + ": " + *stand.prueffehler);

  Manifestergebnis gelesen = Fassungsbau::LiesManifest(offen);
  if (!gelesen.Manifest) return fehler("Manifest " + fassung + ": " + gelesen.Fehler.value_or(""));
  Fassungsmanifest& manifest = *gelesen.Manifest;
  if (manifest.Fassung != fassung)
    return fehler("Manifest nennt Fassung " + manifest.Fassung + " statt " + fassung + ".");
  std::optional<std::vector<ManifestDatei>> dateien = manifest.DateienFuer(ablage_.Vorgaben().Rid);
  if (!dateien) return fehler("Fassung " + fassung + " gibt es nicht für " + ablage_.Vorgaben().Rid + ".");

  if (auto datei = ErstesAusgeschlossenes(ablage_, ablage_.LiesTeilauswahl()))
    return fehler("Fassung " + fassung + ": " + *datei + " ist in der Teilauswahl ausgeschlossen.");
  std::unordered_set<std::string> pfade;
  for (const ManifestDatei& d : *dateien) pfade.insert(d.Pfad);
  for (const std::string& pflicht : ablage_.Pflicht()) {
    std::string datei = ablage_.Datei(pflicht);
    if (!pfade.contains(datei)) return fehler("Fassung " + fassung + ": " + datei + " fehlt.");
  }
  return {std::move(manifest), std::move(*dateien), std::nullopt};
}

std::unordered_map<std::string, fs::path> Paketaufnahme::LokaleDateien() const {
  return Dateivorrat(GespeicherteFassungen(ablage_)).Karte();
}

}  // namespace velmar::aktualisierung
