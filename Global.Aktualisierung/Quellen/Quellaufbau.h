// The layout every update source serves, relative to its root:
//   "ziel.json"                        the version the source offers
//   "fassungen/{fassung}/{rid}.json"   how to fetch it for one identifier
//   "fassungen/{fassung}/{datei}"      the package (or, file by file, the manifest)
//   "dateien/{sha256}"                 file by file: one file's content
// Property names of the two JSON files are matched exactly; null counts as absent.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Global.Paketvertrag/FassungsAuftrag.h"
#include "Global.Aktualisierung/Quellen/IQuelle.h"

namespace velmar::aktualisierung {

// What a source kind found when it fetched one small file of the layout as text.
struct Abruf {
  enum class Art {
    Gefunden,      // `Text` holds the content (byte-order mark allowed)
    Fehlt,         // the file does not exist
    Unerreichbar,  // contacting or reading the source failed
  };
  Art Ergebnis = Art::Unerreichbar;
  std::string Text;
  // For a missing "ziel.json" the kind decides whether the source itself
  // answered (a folder that exists, a server that says 404).
  bool QuelleAntwortet = true;
  // Why the source could not be read, naming the address: "„{adresse}“: {grund}".
  std::string Ursache;

  static Abruf Gefunden(std::string text) { return {Art::Gefunden, std::move(text), true, {}}; }
  static Abruf Fehlt(bool quelleAntwortet, std::string ursache = {}) {
    return {Art::Fehlt, {}, quelleAntwortet, std::move(ursache)};
  }
  static Abruf Unerreichbar(std::string ursache = {}) { return {Art::Unerreichbar, {}, false, std::move(ursache)}; }
};

struct Quellaufbau {
  static constexpr std::string_view Ziel = "ziel.json";
  // "ziel.json" and order files are a few lines; a larger one is read as malformed.
  static constexpr std::uint64_t HoechstText = 1024 * 1024;

  // "fassungen/{fassung}/{rid}.json", the order file.
  static std::string Angaben(std::string_view fassung, std::string_view rid);
  // The valid version number of "ziel.json"; nothing for anything else.
  static std::optional<std::string> LiesZiel(std::string_view text);
  // The order of an order file for the target version already read; nothing when
  // the file is malformed, names an unsafe "datei" or lacks a 64-digit "sha256".
  static std::optional<FassungsAuftrag> LiesAuftrag(std::string_view fassung, std::string_view text);
  // A safe relative path without "://": the only addresses a source fetches.
  static bool Relativ(std::string_view text) noexcept;

  // Fetches one file of the layout by its relative address. Cancellation is
  // thrown (Fehlerart::Abbruch); an input/output or access error may be thrown
  // instead of answering Unerreichbar.
  using Holer = std::function<Abruf(const std::string& relativ)>;

  // Asking a source for its target, the same for every kind: "ziel.json", then
  // the order file of that version for the identifier.
  static Zielantwort FrageZiel(const std::string& rid, const Holer& hole);
};

}  // namespace velmar::aktualisierung
