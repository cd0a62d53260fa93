#include "Starter/Startaufsicht.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "Global.Aktualisierung.Starter/Starteranbindung.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Global.Aktualisierung/Aufsicht/Aufsicht.h"
#include "Global.Aktualisierung/Aufsicht/Kindprozess.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Unterprozess.h"
#include "Starter/BeschaeftigtSolangeLaeuft.h"
#include "Starter/OhneZiel.h"

namespace velmar::starter {

namespace {

namespace fs = std::filesystem;
using aktualisierung::Ablage;
using aktualisierung::IQuelle;

constexpr int Neustartcode = 75;

std::atomic<bool> vorladenVerlassen{false};
constexpr std::uint64_t KleinHoechstens = 262'144;

bool EndetDenLauf(std::int32_t code) { return code == 0 || code == Neustartcode; }

// Waits for the span; false when the cancellation came first.
bool Pause(Dauer dauer, std::stop_token abbruch) {
  std::mutex mutex;
  std::condition_variable_any nie;
  std::unique_lock sperre(mutex);
  nie.wait_for(sperre, abbruch, dauer, [] { return false; });
  return !abbruch.stop_requested();
}

// The preload of a start command on a worker thread. The worker owns what it works
// on, so a command that stops waiting for it (the wait is bounded) leaves nothing
// behind that it still uses; the unfinished download then ends with the process.
class Vorladen {
 public:
  // `frist`: how long the end of the command waits for it, whichever way the command ends.
  Vorladen(Starterumgebung umgebung, std::shared_ptr<const Ablage> ablage, std::shared_ptr<IQuelle> quelle,
           Dauer frist, std::stop_token abbruch)
      : frist_(frist), zustand_(std::make_shared<Zustand>()) {
    arbeiter_ = std::thread([zustand = zustand_, umgebung = std::move(umgebung), ablage = std::move(ablage),
                             quelle = std::move(quelle), abbruch = std::move(abbruch)] {
      const Fassungslader lader(umgebung);
      std::optional<std::string> fehler;
      try {
        // Cancelled before it began: the preload does not run at all.
        if (!abbruch.stop_requested()) fehler = lader.LadenAsync(*ablage, *quelle, false, abbruch, nullptr);
      } catch (const Fehler& f) {
        if (f.Art() != Fehlerart::Abbruch) fehler = f.what();
      } catch (const std::exception& e) {
        fehler = e.what();
      }
      std::lock_guard halt(zustand->mutex);
      zustand->fehler = std::move(fehler);
      zustand->fertig = true;
      zustand->signal.notify_all();
    });
  }
  ~Vorladen() {
    if (!arbeiter_.joinable()) return;
    // A command that ends by an error or a cancellation gives the preload its time too.
    if (!gewartet_) Warte();
    if (Fertig()) {
      arbeiter_.join();
    } else {
      vorladenVerlassen = true;
      arbeiter_.detach();
    }
  }
  Vorladen(const Vorladen&) = delete;
  Vorladen& operator=(const Vorladen&) = delete;

  bool Fertig() const {
    std::lock_guard halt(zustand_->mutex);
    return zustand_->fertig;
  }
  // Waits at most the bound, cancellation or not. The error text when it ended with
  // one in time; nothing when it ended without one or is still at work.
  std::optional<std::string> Warte() {
    gewartet_ = true;
    std::unique_lock halt(zustand_->mutex);
    if (!zustand_->signal.wait_for(halt, frist_, [&] { return zustand_->fertig; })) return std::nullopt;
    return zustand_->fehler;
  }

 private:
  struct Zustand {
    std::mutex mutex;
    std::condition_variable signal;
    bool fertig = false;
    std::optional<std::string> fehler;
  };
  const Dauer frist_;
  bool gewartet_ = false;
  std::shared_ptr<Zustand> zustand_;
  std::thread arbeiter_;
};

// The restart file goes when the command ends, whichever way. A folder in its place
// is no file the launcher wrote: it stays as it is, with everything in it, and the
// product is restarted with the command's own arguments.
class Neustartdatei {
 public:
  Neustartdatei(fs::path pfad, const Starterprotokoll& protokoll) : pfad_(std::move(pfad)), protokoll_(protokoll) {}
  ~Neustartdatei() {
    if (!dateien::IstOrdner(pfad_)) aktualisierung::TryWeg(pfad_);
  }
  Neustartdatei(const Neustartdatei&) = delete;
  Neustartdatei& operator=(const Neustartdatei&) = delete;
  const fs::path& Pfad() const noexcept { return pfad_; }
  void Weg() {
    if (!dateien::IstOrdner(pfad_)) return dateien::EntferneBaum(pfad_);
    if (std::exchange(ordnerGemeldet_, true)) return;
    protokoll_.Melde("Die Neustartdatei „" + dateien::Utf8(pfad_) +
                     "“ ist ein Ordner; der Starter lässt ihn, wie er ist.");
  }

 private:
  fs::path pfad_;
  const Starterprotokoll& protokoll_;
  bool ordnerGemeldet_ = false;
};

// "Der Stand von „{produkt}“ liess sich nicht schreiben: …", once for trouble that
// goes on; the product runs on, and what was to be written waits for the next try.
class Standfehler {
 public:
  Standfehler(const Starterprotokoll& protokoll, std::string produkt)
      : protokoll_(protokoll), produkt_(std::move(produkt)) {}
  // Runs the step; false when it ended with an input/output or access error.
  template <typename Schritt>
  bool Versuche(Schritt&& schritt) {
    try {
      schritt();
    } catch (const Fehler& fehler) {
      if (!fehler.IstEinAusgabeOderZugriff()) throw;
      if (!gemeldet_)
        protokoll_.Melde("Der Stand von „" + produkt_ + "“ liess sich nicht schreiben: " + fehler.what());
      gemeldet_ = true;
      return false;
    }
    gemeldet_ = false;
    return true;
  }

 private:
  const Starterprotokoll& protokoll_;
  const std::string produkt_;
  bool gemeldet_ = false;
};

}  // namespace

bool Startaufsicht::VorladenVerlassen() noexcept { return vorladenVerlassen.load(); }

int Startaufsicht::Beaufsichtige(const Katalogeintrag& eintrag, const std::shared_ptr<const Ablage>& ablage,
                                 const std::vector<std::string>& produktArgumente, std::stop_token abbruch) const {
  const std::shared_ptr<IQuelle> quelle = quellwahl_.Quelle(eintrag);
  // A switch that cannot be written waits for the next start; the active version runs.
  Standfehler standfehler(protokoll_, eintrag.Produkt);
  const auto umschalten = [&] {
    standfehler.Versuche([&] { lader_.VorStartUmschaltenAsync(*ablage, *quelle, abbruch); });
  };
  umschalten();

  dateien::ErstelleOrdner(protokoll_.Protokoll());
  // What the product's tree leaves behind when its parent ends is still part of it.
  system::SammleWaisen();
  // Declared before the restart file: at the end the file goes first, then the preload is awaited.
  Vorladen vorladen(umgebung_, ablage, quelle, umgebung_.Vorladefrist, abbruch);
  Neustartdatei neustart(protokoll_.Protokoll() / dateien::Pfad(eintrag.Produkt + ".neustart.json"),
                         protokoll_);

  std::vector<std::string> argumente = produktArgumente;
  Dauer pause = Dauer::zero();
  int code = 0;
  for (;;) {
    neustart.Weg();
    const auto anfang = std::chrono::steady_clock::now();
    code = LaufAsync(eintrag, *ablage, *quelle, argumente, neustart.Pfad(), abbruch);
    if (code != Neustartcode || abbruch.stop_requested()) break;
    std::optional<std::string> text;
    if (dateien::IstDatei(neustart.Pfad())) text = LiesKlein(neustart.Pfad());
    // Never the arguments of an earlier restart.
    argumente = anbindung::Starteranbindung::NeustartArgumente(text).value_or(produktArgumente);
    if (vorladen.Fertig()) umschalten();
    protokoll_.Melde(eintrag.Anzeigename + " startet neu.");
    pause = umgebung_.Neustartpause.Naechste(
        pause, std::chrono::duration_cast<Dauer>(std::chrono::steady_clock::now() - anfang));
    if (!Pause(pause, abbruch)) break;
  }
  neustart.Weg();
  if (const auto fehler = vorladen.Warte()) protokoll_.Melde("Vorladen: " + *fehler);
  return code == Neustartcode ? 0 : code;
}

int Startaufsicht::NebenAufsicht(const Katalogeintrag& eintrag, const std::vector<std::string>& produktArgumente) const {
  const Ablage ablage = ablagen_.NeueAblage(eintrag);
  if (!produktArgumente.empty()) {
    if (const auto programm = ablage.Startprogramm(ablage.LiesStand()->Aktiv)) {
      if (!umgebung_.Nebenstart(*programm, produktArgumente)) {
        protokoll_.Melde(eintrag.Anzeigename + " läuft schon; ein zweites Fenster liess sich nicht starten.");
        return 1;
      }
      protokoll_.Melde(eintrag.Anzeigename + " läuft schon; zweites Fenster mit " +
                       std::to_string(produktArgumente.size()) + " Argument(en).");
      return 0;
    }
  }
  protokoll_.Melde(eintrag.Anzeigename + " läuft schon.");
  return 0;
}

int Startaufsicht::LaufAsync(const Katalogeintrag& eintrag, const Ablage& ablage, IQuelle& quelle,
                             const std::vector<std::string>& argumente, const fs::path& neustartdatei,
                             std::stop_token abbruch) const {
  std::vector<std::string> mitStarter = argumente;
  for (auto& argument : aktualisierung::Kindprozess::StarterArgumente()) mitStarter.push_back(std::move(argument));
  aktualisierung::Kindprozess kind(protokoll_.Protokoll() / dateien::Pfad(eintrag.Produkt + ".log"),
                                   eintrag.Anzeigename, mitStarter, true,
                                   {{Starterumgebung::Neustartvariable, dateien::Utf8(neustartdatei)}}, false);
  BeschaeftigtSolangeLaeuft nutzlast(kind);
  OhneZiel ohneZiel(quelle);
  // A product that ended with 0 or 75 is the command's business, never restarted by a round.
  aktualisierung::Aufsicht aufsicht(ablage, kind, nutzlast, ohneZiel, nullptr, std::nullopt, eintrag.Anzeigename,
                                    {.Neustartabstand = umgebung_.Neustartabstand, .Endcodes = {0, Neustartcode}});
  // Leaving the run in any way stops the supervisor and the product's whole tree.
  struct Ende {
    aktualisierung::Aufsicht& aufsicht;
    aktualisierung::Kindprozess& kind;
    ~Ende() {
      aufsicht.Anhalten();
      kind.Halte();
    }
  } ende{aufsicht, kind};

  Standfehler standfehler(protokoll_, eintrag.Produkt);
  std::optional<std::string> gemeldet;
  int abstuerze = 0;
  std::optional<std::string> gezaehlt;  // the version whose crashes are counted
  for (;;) {
    if (abbruch.stop_requested()) return 0;
    // Read again right before the round: a product that ended with 0 or 75 since the
    // last look must not be started again (the user's close or the restart request
    // would be lost). One the user interrupted at the terminal (Ctrl+C) ends the run
    // as a cancellation does.
    if (const auto code = kind.Exitcode(); code && EndetDenLauf(*code)) return *code;
    if (kind.DurchUnterbrechung()) return 0;
    // A round whose state cannot be written leaves the product running; the next round tries again.
    standfehler.Versuche([&] { aufsicht.RundeAsync(Zeitpunkt::JetztUtc(), abbruch); });
    if (!kind.Laeuft() && !ablage.Startprogramm(ablage.LiesStand()->Aktiv)) {
      protokoll_.Melde(aufsicht.Meldung().value_or("Nichts zu starten."));
      return 1;
    }
    // The supervisor's steps (a rollback, a passed probation) go to the log as they happen.
    if (aufsicht.Meldung() && aufsicht.Meldung() != gemeldet) {
      gemeldet = aufsicht.Meldung();
      protokoll_.Melde(*gemeldet);
    }
    // The product's end wakes the pause at once; a product that has ended before does not.
    kind.WarteAufEnde(std::chrono::duration_cast<std::chrono::milliseconds>(umgebung_.Takt), abbruch);
    if (abbruch.stop_requested()) return 0;
    if (const auto code = kind.Exitcode()) {
      if (EndetDenLauf(*code)) return *code;
      if (kind.DurchUnterbrechung()) return 0;
      // Rounds are counted, not exits: an end seen again before its restart counts again.
      // A rollback gives the version rolled back to a count of its own.
      const auto stand = ablage.LiesStand();
      if (stand->Aktiv != gezaehlt) {
        gezaehlt = stand->Aktiv;
        abstuerze = 0;
      }
      if (++abstuerze >= 5 && !stand->Probe) {
        if (const auto& grund = kind.Startfehler())
          protokoll_.Melde(eintrag.Anzeigename + " startet nicht: " + *grund);
        else
          protokoll_.Melde(eintrag.Anzeigename + " stürzt wiederholt ab (Code " + std::to_string(*code) + ").");
        return 1;
      }
    }
  }
}

std::optional<std::string> Startaufsicht::LiesKlein(const fs::path& datei) {
  try {
    return dateien::LiesTextBegrenzt(datei, KleinHoechstens);
  } catch (const Fehler& fehler) {
    if (!fehler.IstEinAusgabeOderZugriff()) throw;
    return std::nullopt;
  }
}

}  // namespace velmar::starter
