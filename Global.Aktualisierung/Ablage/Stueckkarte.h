// The chunk map of one file of a file-by-file source: the file's pieces as the
// publisher cut them (Stueckelung), with each piece's place, length and SHA-256. It
// lies beside the file as "dateien/{sha256}.stuecke", is optional, and is not signed:
// a launcher uses it only to learn which ranges of the file to ask for, and what it
// assembles from it must still match the SHA-256 of the signed manifest.
//
// The text, UTF-8 without byte-order mark, every line ending in LF:
//   velmar-stuecke 1
//   {groesse} {sha256}               the file's size and SHA-256
//   {anfang} {laenge} {sha256}       one line per piece, in file order
// Numbers are decimal without leading zeros, hashes lower-case hexadecimal. The
// reader accepts exactly this form: the pieces follow each other from 0 to the
// file's size, every piece but the last is at least Stueckelung::Mindest long and
// none longer than Stueckelung::Hoechst. So a map's size and number of pieces are
// bounded by the file's size before it is read (Hoechstens).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Aktualisierung/Ablage/Stueckelung.h"

namespace velmar::aktualisierung {

struct Stueckkarte {
  // Files smaller than this get no map: the whole file costs little more.
  static constexpr std::uint64_t Schwelle = 1024 * 1024;
  static constexpr std::string_view Kopf = "velmar-stuecke 1";
  static constexpr std::string_view Endung = ".stuecke";

  std::uint64_t Groesse = 0;
  std::string Sha256;
  std::vector<Stueck> Stuecke;

  // "dateien/{sha256}.stuecke", beside "dateien/{sha256}".
  static std::string Adresse(std::string_view sha256);
  // The most bytes a valid map of a file of that size can have.
  static std::uint64_t Hoechstens(std::uint64_t groesse) noexcept;
  // The map of the file with that size and SHA-256, or nothing when the text is not
  // exactly a valid map of it.
  static std::optional<Stueckkarte> Lies(std::string_view text, std::uint64_t groesse, std::string_view sha256);
  // The text of the map.
  std::string ZuText() const;
};

}  // namespace velmar::aktualisierung
