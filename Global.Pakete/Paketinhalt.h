// The content of a package (".paket", a ZIP archive) as the verifier sees it:
// the payload members actually in the archive, and the content table
// "inhalt.json" that lists them with size and SHA-256. The signature check
// compares the two; nothing here decides trust.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Paketvertrag/Entpackziel.h"
#include "Plattform/Fehlermeldung.h"
#include "Plattform/ZipArchiv.h"

namespace velmar::pakete {

// One entry of a content list; equal when all three fields are equal.
struct Paketeintrag {
  std::string Pfad;          // member path as in the archive (or as written in the table)
  std::int64_t Groesse = 0;  // unpacked size in bytes
  std::string Sha256;        // 64 lower-case hexadecimal digits

  friend bool operator==(const Paketeintrag&, const Paketeintrag&) = default;
};

class Paketinhalt {
 public:
  // The reserved members at the root (exact names).
  static constexpr std::string_view Inhaltsverzeichnis = "inhalt.json";
  static constexpr std::string_view Signaturdatei = "signatur.json";

  static constexpr std::size_t HoechstVerzeichnisBytes = 1'048'576;  // each reserved member
  static constexpr std::size_t HoechstEintraege = 2000;              // table entries and payload members
  static constexpr std::uint64_t HoechstEntpackt = 268'435'456;      // bytes over all payload members
  static constexpr std::size_t HoechstPfadlaenge = 260;              // UTF-16 code units
  static constexpr std::size_t KurzLaenge = 60;                      // UTF-16 code units in messages
  static constexpr std::size_t Puffergroesse = 81'920;

  // The payload members of the archive (directory entries and the reserved
  // members left out), each unpacked and hashed through one buffer, sorted by
  // path (ordinal). `Groesse` counts the bytes actually read. A broken rule
  // raises Fehler(UngueltigeDaten) with its message; so do damaged members
  // (the reader's own text).
  //
  // Members are read on up to `faeden` threads at once (0: one per core of the
  // process), each thread with its own buffer and reader on the one open
  // archive; the outcome, the failure reported among several included, is that
  // of reading them one after the other in central-directory order. With a
  // target, each member's bytes are written there as they are hashed.
  // Cancellation through the target's stop token raises Fehler(Abbruch).
  static std::vector<Paketeintrag> Lies(const ZipArchiv& zip, aktualisierung::Entpackziel* ziel = nullptr,
                                        std::size_t faeden = 0);

  // Parses the bytes of "inhalt.json": the entries in file order, duplicates
  // kept, or nothing and the reason in `meldung`. Never raises for bad content.
  static std::optional<std::vector<Paketeintrag>> AusVerzeichnis(std::string_view bytes,
                                                                 std::string& meldung);

  // The message of the first path rule a member path breaks; none when it
  // obeys all of them.
  static Fehlermeldung PfadFehler(std::string_view pfad);

  // The text itself up to 60 UTF-16 code units, else its first 60 and "…".
  static std::string Kurz(std::string_view text);

  // The whole member, or nothing when it holds more than `grenze` bytes
  // (declared or counted while reading).
  static std::optional<std::string> LiesBegrenzt(const ZipArchiv& zip, const ZipArchiv::Eintrag& eintrag,
                                                 std::uint64_t grenze);
};

}  // namespace velmar::pakete
