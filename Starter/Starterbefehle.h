// The launcher's commands on one environment: the command line and links, the
// launcher log, and the start, install, set-up and remove commands.
//
// The four commands are virtual so that a test can record which command the
// command line chose; the program itself uses this class as it is.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Anmeldung/Deinstallationseintrag.h"
#include "Global.Aktualisierung/Quellen/IQuelle.h"
#include "Global.Aktualisierung/Anmeldung/Produktverknuepfung.h"
#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Starter/Anzeige/IStarteranzeige.h"
#include "Starter/Katalogeintrag.h"
#include "Starter/Starterumgebung.h"

namespace velmar::starter {

class Starterbefehle {
 public:
  // The switches that are commands of their own besides "--starte", in this order.
  static constexpr std::array<std::string_view, 3> Befehlsschalter = {"--einrichten", "--installiere",
                                                                      "--entferne"};
  // Written to the error stream (not logged) when no command applies.
  static constexpr std::string_view Aufruf =
      "velmar --einrichten | --installiere <produkt> [--desktop] | --starte <produkt> | --entferne <produkt> | "
      "velmar://starte/<produkt>";

  static constexpr std::uintmax_t Protokollgrenze = 1024 * 1024;

  explicit Starterbefehle(Starterumgebung umgebung);
  virtual ~Starterbefehle() = default;
  Starterbefehle(const Starterbefehle&) = delete;
  Starterbefehle& operator=(const Starterbefehle&) = delete;

  const Starterumgebung& Umgebung() const noexcept { return umgebung_; }

  // Runs the one command the arguments name, or the link when the first argument is
  // one ("velmar:" in any case). `konsoleAnbinden` (may be empty) runs for a command
  // line, never for a link. Result: the exit code (0 done, 1 failed, 2 refused).
  // Without an own path "--einrichten" raises (kind UngueltigeOperation).
  int AufrufAsync(const std::vector<std::string>& args, const std::optional<std::filesystem::path>& eigenerPfad,
                  const std::function<void()>& konsoleAnbinden, std::stop_token abbruch);

  // The arguments before the first "--"; all of them when there is none.
  static std::vector<std::string> Schalter(const std::vector<std::string>& args);

  // Runs the command of a "velmar://" link; "Link abgelehnt: {link}" and 2 when it
  // does not parse or names a product the catalog does not know.
  int LinkAsync(const std::string& link, std::stop_token abbruch);

  // Appends "yyyy-MM-dd HH:mm:ss {meldung}\r\n" to "starter.log" (a new or empty file
  // begins with a byte-order mark) with one write, and writes the message as one line
  // to the error stream. A log above Protokollgrenze bytes first becomes "starter.log.1". An entry that cannot be written for an input/output or
  // access error is dropped; the error stream always gets the message.
  void Melde(std::string_view meldung) const;

  // "protokoll" under `Basis`: the launcher log, product logs and restart files.
  std::filesystem::path Protokoll() const;
  // "produkte/{produkt}" under `Basis`.
  std::filesystem::path ProduktOrt(std::string_view produkt) const;
  // "Unbekanntes Produkt „{produkt}“. Der Starter kennt: {liste}.", logged and returned.
  std::string Unbekannt(std::string_view produkt) const;

  // ---- Update source of a product (Starterbefehle_Quelle.cpp) ----

  // The product's source: the address or folder remembered in "quelle.txt" (trimmed),
  // else an HTTPS source on the catalog's address; a file that holds nothing but
  // white space remembers nothing. A remembered http address to
  // another machine raises Fehler(Argument, "Nur https (http nur lokal).").
  std::unique_ptr<aktualisierung::IQuelle> Quelle(const Katalogeintrag& eintrag) const;
  // Remembers the source given with "--quelle" in "quelle.txt": an http(s) address
  // unchanged, anything else as a full path. An address the HTTPS source refuses
  // raises before anything is written, so it is never remembered; so does an
  // address of another scheme ("ftp://…", "file://…"), which is no folder name.
  void MerkeQuelle(std::string_view produkt, std::string_view quelle) const;
  // The bytes a file-by-file package will fetch for the own runtime identifier: the
  // sizes in its manifest, summed (at most the largest 64-bit value); 0 without a
  // manifest or an entry for the identifier.
  std::int64_t Gesamtgroesse(const std::filesystem::path& paket) const;

  // ---- Fetching and switching versions (Starterbefehle_Laden.cpp) ----

  // The product's store in its product folder, with the catalog's main program and
  // required programs; the whole program folder of a package becomes a version, and
  // clean-up keeps 3 versions.
  aktualisierung::Ablage NeueAblage(const Katalogeintrag& eintrag) const;
  // Before a start: when the source names a newer version that is in the store
  // already and the rules allow it, switches to it. A target still missing is left
  // to the preload.
  void VorStartUmschaltenAsync(const aktualisierung::Ablage& ablage, aktualisierung::IQuelle& quelle,
                               std::stop_token abbruch) const;
  // Asks the source for the newest version and, when the rules allow it, downloads it
  // to "laden-{fassung}.paket" and takes it into the store; with `umschalten` also
  // switches to it. An error text, or nothing; "Die Quelle antwortet nicht mehr." when
  // the source stopped sending. The package goes afterwards in every case but one: a
  // download that broke keeps its bytes with their validator for the next fetch to
  // continue (Ladepaket).
  // Download, intake and switch hold the product's intake lock (Aufnahmesperre), so
  // that two launchers never take in a package of one product at once; one that
  // waits longer than `Aufnahmefrist` for it gives up with an error text. Does not
  // log; a cancellation raises (Fehlerart::Abbruch). `anzeige` may be nullptr.
  std::optional<std::string> LadenAsync(const aktualisierung::Ablage& ablage, aktualisierung::IQuelle& quelle,
                                        bool umschalten, std::stop_token abbruch, IStarteranzeige* anzeige) const;
  // Activates the version, puts it on probation, cleans the store up, takes the
  // product's icon over and logs "{produkt}: {alt} → {fassung} (Probe).", where {alt}
  // is the active version of `stand` ("–" for none).
  void Umschalten(const aktualisierung::Ablage& ablage, const aktualisierung::StandZeiger& stand,
                  const std::string& fassung) const;
  // Copies "symbole/{name}{endung}" of the version folder to "symbole" under `Basis`,
  // for the first extension of Endungen() that the version has.
  void SymbolUebernehmen(const std::string& name, const std::filesystem::path& fassungsordner) const;
  // The icon extensions of the own system: ".ico" (win-), ".icns" (osx-), else ".png" and ".svg".
  std::vector<std::string> Endungen() const;

  // ---- Start command (Starterbefehle_Start.cpp) ----

  // The second call while another launcher supervises the product: with arguments
  // the active version is started once more, unsupervised, with those arguments.
  int NebenAufsicht(const Katalogeintrag& eintrag, const std::vector<std::string>& produktArgumente) const;
  // One supervised run of the product: 0 (ended with 0, or cancelled), 1 (nothing to
  // start, or repeated crashes without a version on probation) or 75 (restart asked).
  int LaufAsync(const Katalogeintrag& eintrag, const aktualisierung::Ablage& ablage, aktualisierung::IQuelle& quelle,
                const std::vector<std::string>& argumente, const std::filesystem::path& neustartdatei,
                std::stop_token abbruch) const;
  // "Velmar.Starter.{produkt}.{basiskennung}": {basiskennung} is the first 12 hex digits
  // of the SHA-256 of the upper-cased full path of `Basis`.
  std::string Sperre(std::string_view produkt) const;
  // "sperren" in `Basis`: the folder of both locks, found from the base folder itself,
  // so that every launcher on this store meets the same locks whatever its
  // environment says (its runtime folder, its session).
  std::filesystem::path Sperrordner() const;
  // The lock that serialises download, intake and switch of one product across processes.
  std::string Aufnahmesperre(std::string_view produkt) const;
  // The file's text when it holds at most 262,144 bytes; nothing when it is larger or
  // cannot be read.
  static std::optional<std::string> LiesKlein(const std::filesystem::path& datei);

  // True once a start command of this process has ended while its preload still ran
  // (the wait for it is bounded). That preload's thread may still use what static
  // destructors would tear down, so the process then ends without running them.
  static bool VorladenVerlassen() noexcept;

  // Starts the product under supervision: exit code (2 for a product the catalog does not know).
  virtual int StarteAsync(const std::string& produkt, const std::vector<std::string>& produktArgumente,
                          const std::optional<std::string>& quelle, std::stop_token abbruch);
  // The three commands below are not built yet: each logs "„{schalter}“ ist in dieser
  // Fassung des Starters noch nicht verfügbar." and fails (Einrichten raises); a
  // product the catalog does not know is refused first, as the commands will do.
  //
  // Installs the product: an error text (logged), or nothing on success. `anzeige`
  // shows the progress; nullptr for none.
  virtual std::optional<std::string> InstalliereAsync(const std::string& produkt, bool desktop,
                                                      const std::optional<std::string>& quelle,
                                                      std::stop_token abbruch, IStarteranzeige* anzeige);
  // Sets the launcher up in `Basis` from the running program at `eigenerPfad`.
  virtual void Einrichten(const std::filesystem::path& eigenerPfad);
  // Removes the product: an error text (logged), or nothing on success.
  virtual std::optional<std::string> Entferne(const std::string& produkt);

  // True when the program is the installed launcher: the same file by identity, or
  // the same full path (letter case ignored on Windows).
  bool IstDerStarter(const std::filesystem::path& programm) const;

  // ---- Installation: names, shortcuts and registrations (Starterbefehle_Installation.cpp) ----

  // True for a "linux-" runtime identifier: desktop entries name file types and
  // schemes, and file types go into the shared MIME-info database.
  bool Linux() const;
  // Why no shortcut or registration of this system could start the installed
  // launcher (Verknuepfungen::DesktopFehler for desktop entries), or nothing. Set-up
  // and install refuse with this message before they write anything.
  std::optional<std::string> Unbenennbar() const;
  // `Werkzeugfrist` of the environment.
  std::chrono::milliseconds Werkzeugfrist() const;
  // "Velmar." and the product id with its first character upper-cased: "Velmar.Studio".
  static std::string ProgIdPraefix(const Katalogeintrag& eintrag);
  // "installer/{Installer}" under `Basis` (".exe" for a "win-" identifier); nothing
  // for an entry without an installer name.
  std::optional<std::filesystem::path> Installer(const Katalogeintrag& eintrag) const;
  // "symbole/{produkt}{endung}" under `Basis` for the first of Endungen() that is a file.
  std::optional<std::filesystem::path> Symbol(std::string_view produkt) const;
  // The shortcut data: file types and schemes only where desktop entries carry them (Linux).
  aktualisierung::Produktverknuepfung Verknuepfung(const Katalogeintrag& eintrag) const;
  // Registers the product's URL schemes and file types to open with
  // `"{starter}" --starte {produkt} -- "%1"`.
  void MeldeDateitypen(const Katalogeintrag& eintrag) const;
  // Deletes what MeldeDateitypen registered; what is missing already is skipped.
  void EntferneDateitypen(const Katalogeintrag& eintrag) const;
  // The uninstall entry "Velmar.{produkt}" with the active version; nothing for a
  // product the catalog does not know.
  std::optional<aktualisierung::Deinstallationseintrag> AppsEintrag(std::string_view produkt) const;
  // What the end of an installation shows; nothing for a product the catalog does not know.
  std::optional<Installationsangaben> Angaben(std::string_view produkt) const;

 private:
  Starterumgebung umgebung_;
  // The running program, when the command line asked for an install: set up from
  // there before the install writes its shortcuts, unless the launcher is in place.
  std::optional<std::filesystem::path> einrichtenAus_;
};

}  // namespace velmar::starter
