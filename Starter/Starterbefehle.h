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

#include "Global.Aktualisierung/IQuelle.h"
#include "Starter/Katalogeintrag.h"
#include "Starter/Starterumgebung.h"

namespace velmar::starter {

class IStarteranzeige;

class Starterbefehle {
 public:
  // The switches that are commands of their own besides "--starte", in this order.
  static constexpr std::array<std::string_view, 3> Befehlsschalter = {"--einrichten", "--installiere",
                                                                      "--entferne"};
  // Written to the error stream (not logged) when no command applies.
  static constexpr std::string_view Aufruf =
      "velmar --einrichten | --installiere <produkt> [--desktop] | --starte <produkt> | --entferne <produkt> | "
      "velmar://starte/<produkt>";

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
  // to the error stream. An entry that cannot be written for an input/output or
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

  // The four commands. Not built yet: each logs "„{schalter}“ ist in dieser Fassung des
  // Starters noch nicht verfügbar." and fails (exit code 1; Einrichten raises); a
  // product the catalog does not know is refused first, as the commands will do.
  //
  // Starts the product under supervision: exit code (2 for a product the catalog does not know).
  virtual int StarteAsync(const std::string& produkt, const std::vector<std::string>& produktArgumente,
                          const std::optional<std::string>& quelle, std::stop_token abbruch);
  // Installs the product: an error text (logged), or nothing on success. `anzeige`
  // shows the progress; nullptr for none.
  virtual std::optional<std::string> InstalliereAsync(const std::string& produkt, bool desktop,
                                                      const std::optional<std::string>& quelle,
                                                      std::stop_token abbruch, IStarteranzeige* anzeige);
  // Sets the launcher up in `Basis` from the running program at `eigenerPfad`.
  virtual void Einrichten(const std::filesystem::path& eigenerPfad);
  // Removes the product: an error text (logged), or nothing on success.
  virtual std::optional<std::string> Entferne(const std::string& produkt);

 private:
  Starterumgebung umgebung_;
};

}  // namespace velmar::starter
