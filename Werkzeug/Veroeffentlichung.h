// Lays versions into an update source folder in the layout the launcher reads:
//   "fassungen/{fassung}/{datei}"      the package (file by file: the signed
//                                      package holding "manifest.json")
//   "fassungen/{fassung}/{rid}.json"   the order file for one identifier
//   "dateien/{sha256}"                 file by file: each content once
//   "dateien/{sha256}.stuecke"         file by file, for files of at least
//                                      Stueckkarte::Schwelle: the chunk map
//   "ziel.json"                        the version the source offers
// Files a client may be reading are replaced whole (written beside, renamed
// over), and what an order names is in place before the order is: a client
// never meets an order whose package is missing. Publishing the same version
// again gives the same bytes, unless a new time stamp is added.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Werkzeug/Paketbauer.h"

namespace velmar::werkzeug {

struct Veroeffentlichung {
  // What one call publishes.
  struct Angaben {
    std::filesystem::path Quelle;  // the source folder; made when missing
    std::string Fassung;
    std::string Rid;
    std::string Datei;  // the package's name in the version folder; empty: the default
    bool Stueckkarten = true;  // file by file: chunk maps beside the large files
  };

  // "{rid}.paket" and, file by file, "{rid}.manifest.paket".
  static std::string StandardDatei(const Angaben& angaben, bool einzeldateien);

  // Archive mode: copies the signed package and writes the order file.
  // None on success, else the reason; input/output failures raise Fehler.
  static Fehlermeldung Archiv(const Angaben& angaben, const std::filesystem::path& paket);

  // File-by-file mode: the manifest of the folder's files for the identifier,
  // signed into a package, each file under "dateien/{sha256}", each large file's
  // chunk map beside it (cut in the same pass that hashes the file), and the order.
  // A map already there is kept when it reads as a valid map of its file.
  static Fehlermeldung Einzeldateien(const Angaben& angaben, const std::filesystem::path& ordner,
                                     const std::string& produkt, const std::optional<std::string>& mindestStarter,
                                     const Signierer& signierer);

  // "ziel.json" naming the version, which must have been published there.
  static Fehlermeldung SetzeZiel(const std::filesystem::path& quelle, const std::string& fassung);

  // The texts of the two small files, as the launcher reads them.
  static std::string Auftrag(const std::string& datei, const std::string& sha256, bool einzeldateien);
  static std::string Ziel(const std::string& fassung);
};

}  // namespace velmar::werkzeug
