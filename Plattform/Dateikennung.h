// The identity of a file as the file system knows it, whatever path leads there:
// a symbolic link, a hard link, a bind mount or a second spelling all name the
// same file. POSIX: device and inode; Windows: the volume serial number and the
// file index.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace velmar::dateien {

struct Dateikennung {
  std::uint64_t Geraet = 0;
  std::uint64_t Nummer = 0;

  friend bool operator==(const Dateikennung&, const Dateikennung&) = default;
};

// The identity of the file the path names (symbolic links followed); nothing when
// the path names nothing or cannot be looked at.
std::optional<Dateikennung> KennungVon(const std::filesystem::path& pfad) noexcept;

// True when both paths name one and the same existing file.
bool SelbeDatei(const std::filesystem::path& a, const std::filesystem::path& b) noexcept;

}  // namespace velmar::dateien
