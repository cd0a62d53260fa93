// The files of a folder the maker packs or publishes: every regular file below
// it, named by its path relative to the folder with "/" between the parts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmar::werkzeug {

struct Nutzdatei {
  std::string Pfad;                  // relative, "/" between segments, UTF-8
  std::filesystem::path Datei;       // where it lies, unless it is made in memory
  std::optional<std::string> Bytes;  // the content of a file made in memory
  std::int64_t Groesse = 0;
  bool Ausfuehrbar = false;  // the owner may execute it
  std::string Sha256;        // filled by Hashe
};

struct Nutzlast {
  // Every regular file below the folder, sorted by path (ordinal, UTF-16 code
  // units), without reading any. A symbolic link, a device or a socket is
  // refused rather than guessed at, and so is a name that is no UTF-8; a
  // folder that is missing or cannot be read gives its message.
  static std::optional<std::vector<Nutzdatei>> Sammle(const std::filesystem::path& ordner,
                                                      std::string& meldung);
  // Sorts by path: ordinal, by UTF-16 code units, as the package check sorts.
  static void Sortiere(std::vector<Nutzdatei>& dateien);
  // A file made in memory.
  static Nutzdatei ImSpeicher(std::string pfad, std::string bytes);
  // The SHA-256 of each file whose Sha256 is still empty. A file that cannot be
  // read raises Fehler.
  static void Hashe(std::vector<Nutzdatei>& dateien);
};

}  // namespace velmar::werkzeug
