// Content-defined chunking: a file cut into pieces where its content says, so that
// bytes inserted or removed in one place move the cuts only there and the pieces
// before and after keep their SHA-256. The publisher writes each large file's pieces
// into a chunk map (Stueckkarte); the launcher cuts the files it already has the same
// way and fetches only the pieces it lacks.
//
// The cuts (format 1 of the chunk map, fixed here for both sides): a gear hash runs
// over the whole file, h = (h << 1) + Zahl[byte], so that its top bits depend on the
// last 64 bytes only. A piece ends after a byte where the hash's top 17 bits are zero
// while it is shorter than Mittel, its top 15 bits once it is longer; never shorter
// than Mindest and never longer than Hoechst. Only the last piece may be shorter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Plattform/Deskriptor.h"

namespace velmar::aktualisierung {

struct Stueck {
  std::uint64_t Anfang = 0;
  std::uint64_t Laenge = 0;
  std::string Sha256;  // 64 lower-case hexadecimal digits

  friend bool operator==(const Stueck&, const Stueck&) = default;
};

struct Stueckung {
  std::vector<Stueck> Stuecke;  // in file order, without gaps
  std::string Sha256;           // of the whole file, when asked for
};

class Stueckelung {
 public:
  static constexpr std::uint64_t Mindest = 16 * 1024;
  static constexpr std::uint64_t Mittel = 64 * 1024;
  static constexpr std::uint64_t Hoechst = 256 * 1024;

  // The pieces of the open file from its start to its end, read in large blocks
  // with positioned reads; the cuts are searched and the pieces hashed on up to
  // `faeden` threads. With `ganz` also the whole file's SHA-256, in the same pass.
  static Stueckung VonDatei(const dateien::Deskriptor& datei, const std::filesystem::path& name, bool ganz,
                            std::stop_token abbruch, std::size_t faeden = 0);
  // The pieces of bytes in memory (the same cuts as for a file with these bytes).
  static Stueckung VonBytes(std::string_view bytes, bool ganz = false, std::size_t faeden = 0);
  // The hash's number for a byte value (the table of format 1).
  static std::uint64_t Zahl(unsigned char byte) noexcept;
  // Top bits of the hash that must be zero at a cut, before and after Mittel.
  static constexpr std::uint64_t Streng = ~0ull << (64 - 17);
  static constexpr std::uint64_t Locker = ~0ull << (64 - 15);
};

}  // namespace velmar::aktualisierung
