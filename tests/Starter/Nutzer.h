// One throw-away user of the built launcher, as the launcher's process tests run
// it: a home with a hostile name and the XDG folders below it, a folder source in
// it, the product's record of its calls beside it, and the environment every
// launcher of the user gets on top of the test's own. On Windows the known folders
// and the registry ignore the environment: the user is then the Wine prefix's one
// user, held and cleaned for the object's life (Nutzerstand.h).
//
// The home holds the user's files only: the product's record files and the session's
// runtime folder lie beside it, so that a picture of the home (Testhilfe/Zustandsbild.h)
// shows what the launcher did and nothing of the test's instruments.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Nutzerstand.h"
#include "Plattform/Unterprozess.h"
#include "Starterhilfe.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {

class Nutzer {
 public:
  using Variablen = std::vector<std::pair<std::string, std::string>>;

  // What sets one user's session apart from another's.
  struct Art {
    // XDG_RUNTIME_DIR of its own (mode 0700), as a desktop session gives one.
    bool Laufzeitordner = false;
    // Further variables for every launcher of the user; they win over the user's own.
    Variablen Umgebung = {};
  };

  Nutzer() : Nutzer(Art{}) {}
  explicit Nutzer(Art art);
  Nutzer(const Nutzer&) = delete;
  Nutzer& operator=(const Nutzer&) = delete;

  // ---- The user's folders (on POSIX; Basis() and below on Windows too) ----
  std::filesystem::path Heim() const { return heim_.Pfad(); }
  std::filesystem::path Daten() const { return heim_ / "daten"; }                  // XDG_DATA_HOME
  std::filesystem::path Konfiguration() const { return heim_ / "konfiguration"; }  // XDG_CONFIG_HOME
  std::filesystem::path Basis() const { return Basisordner(Heim()); }
  // The set-up launcher.
  std::filesystem::path Starter() const { return Basis() / GebauterStarter().filename(); }
  std::filesystem::path Ablage() const { return Basis() / "produkte" / "studio"; }
  std::filesystem::path Protokoll() const { return Basis() / "protokoll" / "starter.log"; }
  // A folder source, there and empty at first.
  std::filesystem::path Quelle() const { return heim_ / "quelle"; }
  // The desktop's files of a POSIX session.
  std::filesystem::path Anwendungen() const { return Daten() / "applications"; }
  std::filesystem::path Desktop() const { return heim_ / "Desktop"; }
  std::filesystem::path MimePaket() const { return Daten() / "mime" / "packages" / "velmar-studio.xml"; }
  std::filesystem::path Mimeapps() const { return Konfiguration() / "mimeapps.list"; }

  // ---- The product's record (see Produktquelle.h) ----
  std::filesystem::path Aufrufdatei() const { return neben_ / "aufrufe"; }
  std::filesystem::path Endedatei() const { return neben_ / "ende"; }

  // A copy of the built launcher in the user's downloads, under the name the browser
  // gave it; a copy there before is replaced.
  std::filesystem::path Herunterladen(const std::string& name) const;

  // From now on every launcher of the user gets the variable.
  void Setze(const std::string& name, const std::string& wert);
  // Its launchers trust the certificates of the file, as every OpenSSL program does.
  void VertraueAuf(const std::filesystem::path& zertifikate);

  // What a launcher of this user gets on top of the test's environment, with `dazu`
  // (which wins); the same as "NAME=wert" entries.
  Variablen Umgebung(const Variablen& dazu = {}) const;
  std::vector<std::string> Umgebungszeilen(const Variablen& dazu = {}) const;

  // ---- Launchers of the user; their output is kept for Ausgabe() ----
  system::Unterprozess Starte(std::vector<std::string> argumente, const Variablen& dazu = {}) const;
  // The same with another copy of the launcher.
  system::Unterprozess StarteProgramm(const std::filesystem::path& programm, std::vector<std::string> argumente,
                                      const Variablen& dazu = {}) const;
  // Runs a launcher to its end: its exit code, -1 when it did not end in time.
  int Fuehre(std::vector<std::string> argumente) const;
  int FuehreProgramm(const std::filesystem::path& programm, std::vector<std::string> argumente,
                     const Variablen& dazu = {}) const;
  // The set-up launcher, run to its end.
  int Velmar(std::vector<std::string> argumente) const;
  // Runs a launcher to its end with its output and its error stream apart (not kept).
  Lauf FuehreGetrennt(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
                      const Variablen& dazu = {}) const;
  // "--starte studio --quelle {Quelle()}", with the product's arguments after "--".
  int StarteStudio(std::vector<std::string> produktArgumente = {}) const;
  // What the launchers wrote to their output and error streams, for the messages of failed checks.
  std::string Ausgabe() const;

  // ---- The product ----
  // Its next end: its exit code, and the restart file it leaves.
  void Ende(int code, const std::optional<std::string>& neustart = std::nullopt) const;
  // A product whose launcher was killed may still wait: it takes one end order and goes.
  void OhneWaisen() const;
  // No end order waits any more.
  void KeinEnde() const;
  std::vector<std::vector<std::string>> Aufrufe() const;
  // 1.0.0.0 installed from Quelle() by a first start, which then runs it.
  void Installiere() const;

  // ---- What the launcher left ----
  std::vector<std::string> Meldungen() const;  // the texts of the log's entries
  aktualisierung::StandZeiger Zustand() const;  // the store's "stand.json"
  // What a run broken off may leave in the store and a later run must clear (paths
  // below Ablage(), sorted): downloads, temporary files, unfinished version folders.
  std::vector<std::string> Reste() const;

 private:
  struct Mitschrift;

  // Cleaned (on Windows) before the home is made and after it is gone.
  FrischerNutzer frisch_;
  // A home as many a user's is named: with a blank, umlaut, sharp s and a CJK letter.
  TempOrdner heim_{"Jürgen Groß 漢"};
  std::filesystem::path neben_ = heim_.Pfad().parent_path();
  Variablen umgebung_;
  std::shared_ptr<Mitschrift> ausgabe_;
};

}  // namespace velmar::test
