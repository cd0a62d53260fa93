// The start command: one supervising launcher per product and base folder, the
// switch before each start, the preload beside the run, and restarts on request.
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
#include "Plattform/Einzig.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Sha256.h"
#include "Plattform/Text.h"
#include "Plattform/Unterprozess.h"
#include "Starter/BeschaeftigtSolangeLaeuft.h"
#include "Starter/Katalog.h"
#include "Starter/OhneZiel.h"
#include "Starter/Starterbefehle.h"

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
  Vorladen(std::shared_ptr<const Starterbefehle> befehle, std::shared_ptr<const Ablage> ablage,
           std::shared_ptr<IQuelle> quelle, Dauer frist, std::stop_token abbruch)
      : frist_(frist), zustand_(std::make_shared<Zustand>()) {
    arbeiter_ = std::thread([zustand = zustand_, befehle = std::move(befehle), ablage = std::move(ablage),
                             quelle = std::move(quelle), abbruch = std::move(abbruch)] {
      std::optional<std::string> fehler;
      try {
        // Cancelled before it began: the preload does not run at all.
        if (!abbruch.stop_requested()) fehler = befehle->LadenAsync(*ablage, *quelle, false, abbruch, nullptr);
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
  Neustartdatei(fs::path pfad, const Starterbefehle& befehle) : pfad_(std::move(pfad)), befehle_(befehle) {}
  ~Neustartdatei() {
    if (!dateien::IstOrdner(pfad_)) aktualisierung::TryWeg(pfad_);
  }
  Neustartdatei(const Neustartdatei&) = delete;
  Neustartdatei& operator=(const Neustartdatei&) = delete;
  const fs::path& Pfad() const noexcept { return pfad_; }
  void Weg() {
    if (!dateien::IstOrdner(pfad_)) return dateien::EntferneBaum(pfad_);
    if (std::exchange(ordnerGemeldet_, true)) return;
    befehle_.Melde("Die Neustartdatei „" + dateien::Utf8(pfad_) + "“ ist ein Ordner; der Starter lässt ihn, wie er ist.");
  }

 private:
  fs::path pfad_;
  const Starterbefehle& befehle_;
  bool ordnerGemeldet_ = false;
};

// "Der Stand von „{produkt}“ liess sich nicht schreiben: …", once for trouble that
// goes on; the product runs on, and what was to be written waits for the next try.
class Standfehler {
 public:
  Standfehler(const Starterbefehle& befehle, std::string produkt) : befehle_(befehle), produkt_(std::move(produkt)) {}
  // Runs the step; false when it ended with an input/output or access error.
  template <typename Schritt>
  bool Versuche(Schritt&& schritt) {
    try {
      schritt();
    } catch (const Fehler& fehler) {
      if (!fehler.IstEinAusgabeOderZugriff()) throw;
      if (!gemeldet_) befehle_.Melde("Der Stand von „" + produkt_ + "“ liess sich nicht schreiben: " + fehler.what());
      gemeldet_ = true;
      return false;
    }
    gemeldet_ = false;
    return true;
  }

 private:
  const Starterbefehle& befehle_;
  const std::string produkt_;
  bool gemeldet_ = false;
};

// Everything the start command does once it holds the product's lock.
int Beaufsichtige(Starterbefehle& befehle, const Katalogeintrag& eintrag,
                  const std::vector<std::string>& produktArgumente, const std::optional<std::string>& quelltext,
                  std::stop_token abbruch) {
  if (quelltext) befehle.MerkeQuelle(eintrag.Produkt, *quelltext);
  const auto ablage = std::make_shared<const Ablage>(befehle.NeueAblage(eintrag));
  // Nothing installed yet: the install command first (it has logged its error, a
  // cancellation included: a start that installed nothing failed).
  if (!ablage->LiesStand()->Aktiv && befehle.InstalliereAsync(eintrag.Produkt, false, std::nullopt, abbruch, nullptr))
    return 1;
  const std::shared_ptr<IQuelle> quelle = befehle.Quelle(eintrag);
  // A switch that cannot be written waits for the next start; the active version runs.
  Standfehler standfehler(befehle, eintrag.Produkt);
  const auto umschalten = [&] {
    standfehler.Versuche([&] { befehle.VorStartUmschaltenAsync(*ablage, *quelle, abbruch); });
  };
  umschalten();

  dateien::ErstelleOrdner(befehle.Protokoll());
  // What the product's tree leaves behind when its parent ends is still part of it.
  system::SammleWaisen();
  // Declared before the restart file: at the end the file goes first, then the preload is awaited.
  Vorladen vorladen(std::make_shared<const Starterbefehle>(befehle.Umgebung()), ablage, quelle,
                    befehle.Umgebung().Vorladefrist, abbruch);
  Neustartdatei neustart(befehle.Protokoll() / dateien::Pfad(eintrag.Produkt + ".neustart.json"), befehle);

  std::vector<std::string> argumente = produktArgumente;
  Dauer pause = Dauer::zero();
  int code = 0;
  for (;;) {
    neustart.Weg();
    const auto anfang = std::chrono::steady_clock::now();
    code = befehle.LaufAsync(eintrag, *ablage, *quelle, argumente, neustart.Pfad(), abbruch);
    if (code != Neustartcode || abbruch.stop_requested()) break;
    std::optional<std::string> text;
    if (dateien::IstDatei(neustart.Pfad())) text = Starterbefehle::LiesKlein(neustart.Pfad());
    // Never the arguments of an earlier restart.
    argumente = anbindung::Starteranbindung::NeustartArgumente(text).value_or(produktArgumente);
    if (vorladen.Fertig()) umschalten();
    befehle.Melde(eintrag.Anzeigename + " startet neu.");
    pause = befehle.Umgebung().Neustartpause.Naechste(
        pause, std::chrono::duration_cast<Dauer>(std::chrono::steady_clock::now() - anfang));
    if (!Pause(pause, abbruch)) break;
  }
  neustart.Weg();
  if (const auto fehler = vorladen.Warte()) befehle.Melde("Vorladen: " + *fehler);
  return code == Neustartcode ? 0 : code;
}

}  // namespace

bool Starterbefehle::VorladenVerlassen() noexcept { return vorladenVerlassen.load(); }

int Starterbefehle::StarteAsync(const std::string& produkt, const std::vector<std::string>& produktArgumente,
                                const std::optional<std::string>& quelle, std::stop_token abbruch) {
  const Katalogeintrag* eintrag = Katalog::Finde(produkt);
  if (eintrag == nullptr) {
    Unbekannt(produkt);
    return 2;
  }
  const auto einzig = Einzig::Versuche(Sperrordner(), Sperre(produkt));
  if (!einzig) return NebenAufsicht(*eintrag, produktArgumente);
  try {
    return Beaufsichtige(*this, *eintrag, produktArgumente, quelle, std::move(abbruch));
  } catch (const Fehler& fehler) {
    // A cancellation anywhere ends the command as a success, after its clean-up
    // (product stopped, restart file deleted, preload given its time, lock released).
    if (fehler.Art() != Fehlerart::Abbruch) throw;
    return 0;
  }
}

int Starterbefehle::NebenAufsicht(const Katalogeintrag& eintrag, const std::vector<std::string>& produktArgumente) const {
  const Ablage ablage = NeueAblage(eintrag);
  if (!produktArgumente.empty()) {
    if (const auto programm = ablage.Startprogramm(ablage.LiesStand()->Aktiv)) {
      if (!Umgebung().Nebenstart(*programm, produktArgumente)) {
        Melde(eintrag.Anzeigename + " läuft schon; ein zweites Fenster liess sich nicht starten.");
        return 1;
      }
      Melde(eintrag.Anzeigename + " läuft schon; zweites Fenster mit " + std::to_string(produktArgumente.size()) +
            " Argument(en).");
      return 0;
    }
  }
  Melde(eintrag.Anzeigename + " läuft schon.");
  return 0;
}

int Starterbefehle::LaufAsync(const Katalogeintrag& eintrag, const Ablage& ablage, IQuelle& quelle,
                              const std::vector<std::string>& argumente, const fs::path& neustartdatei,
                              std::stop_token abbruch) const {
  std::vector<std::string> mitStarter = argumente;
  for (auto& argument : aktualisierung::Kindprozess::StarterArgumente()) mitStarter.push_back(std::move(argument));
  aktualisierung::Kindprozess kind(Protokoll() / dateien::Pfad(eintrag.Produkt + ".log"), eintrag.Anzeigename, mitStarter, true,
                                   {{Starterumgebung::Neustartvariable, dateien::Utf8(neustartdatei)}}, false);
  BeschaeftigtSolangeLaeuft nutzlast(kind);
  OhneZiel ohneZiel(quelle);
  // A product that ended with 0 or 75 is the command's business, never restarted by a round.
  aktualisierung::Aufsicht aufsicht(ablage, kind, nutzlast, ohneZiel, nullptr, std::nullopt, eintrag.Anzeigename,
                                    {.Neustartabstand = Umgebung().Neustartabstand, .Endcodes = {0, Neustartcode}});
  // Leaving the run in any way stops the supervisor and the product's whole tree.
  struct Ende {
    aktualisierung::Aufsicht& aufsicht;
    aktualisierung::Kindprozess& kind;
    ~Ende() {
      aufsicht.Anhalten();
      kind.Halte();
    }
  } ende{aufsicht, kind};

  Standfehler standfehler(*this, eintrag.Produkt);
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
      Melde(aufsicht.Meldung().value_or("Nichts zu starten."));
      return 1;
    }
    // The supervisor's steps (a rollback, a passed probation) go to the log as they happen.
    if (aufsicht.Meldung() && aufsicht.Meldung() != gemeldet) {
      gemeldet = aufsicht.Meldung();
      Melde(*gemeldet);
    }
    // The product's end wakes the pause at once; a product that has ended before does not.
    kind.WarteAufEnde(std::chrono::duration_cast<std::chrono::milliseconds>(Umgebung().Takt), abbruch);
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
          Melde(eintrag.Anzeigename + " startet nicht: " + *grund);
        else
          Melde(eintrag.Anzeigename + " stürzt wiederholt ab (Code " + std::to_string(*code) + ").");
        return 1;
      }
    }
  }
}

std::string Starterbefehle::Sperre(std::string_view produkt) const {
  const std::string basis = text::Gross(dateien::Utf8(dateien::Absolut(Umgebung().Basis)));
  Sha256 sha;
  sha.Fuege(basis.data(), basis.size());
  return "Velmar.Starter." + std::string(produkt) + "." + sha.HexText().substr(0, 12);
}

fs::path Starterbefehle::Sperrordner() const { return Umgebung().Basis / "sperren"; }

std::string Starterbefehle::Aufnahmesperre(std::string_view produkt) const { return Sperre(produkt) + ".aufnahme"; }

std::optional<std::string> Starterbefehle::LiesKlein(const fs::path& datei) {
  try {
    return dateien::LiesTextBegrenzt(datei, KleinHoechstens);
  } catch (const Fehler& fehler) {
    if (!fehler.IstEinAusgabeOderZugriff()) throw;
    return std::nullopt;
  }
}

}  // namespace velmar::starter
