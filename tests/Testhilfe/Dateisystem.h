// What tests set up or look at in the file system beyond std::filesystem: FIFOs,
// the file-creation mask, a file's whole mode and link count, and the process's
// open descriptors on a file. Windows has no FIFOs and no file-creation mask:
// there ErstelleFifo refuses, nothing is masked, and the mode of Angaben is the
// one its C runtime's stat gives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmar::test {

// A FIFO at the path; std::runtime_error when the system refuses.
void ErstelleFifo(const std::filesystem::path& pfad);
// Why this system has no FIFOs (for GTEST_SKIP); nothing where it has them.
std::optional<std::string> FifosFehlen();

// Why symbolic links cannot be made here (for skipping the cases that need one);
// nothing where they can. Wine 8 reports links as made and makes none.
std::optional<std::string> LinksFehlen();

// The process's file-creation mask now (0 on Windows).
std::uint32_t UmaskJetzt();
// Sets the file-creation mask for the life of the object (nothing on Windows).
class Umask {
 public:
  explicit Umask(std::uint32_t maske);
  ~Umask();
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  std::uint32_t vorher_;
};

struct Dateiangaben {
  // The kind (0170000) and permission bits (07777) of the mode. On Windows read
  // for all, write unless read-only, execute for folders and .exe, .com, .bat, .cmd.
  std::uint32_t modus = 0;
  std::uint64_t groesse = 0;
  std::uint64_t links = 0;  // hard links
};
// What the system says of the path itself (a link is not followed); nothing when it is missing.
std::optional<Dateiangaben> Angaben(const std::filesystem::path& pfad);

// Kinds in the mode of Dateiangaben and of a ZIP member's Unix mode.
constexpr std::uint32_t ArtMaske = 0170000;
constexpr std::uint32_t ArtDatei = 0100000;
constexpr std::uint32_t ArtOrdner = 0040000;
constexpr std::uint32_t ArtLink = 0120000;

// How many descriptors (handles) of this process are open on the file;
// `alleSchliessenBeimExec` tells whether every one of them is closed when a program
// is started (on Windows: none is inherited). Nothing where the system does not
// list them.
std::optional<int> OffeneDeskriptorenAuf(const std::filesystem::path& datei, bool& alleSchliessenBeimExec);

// Runs `probe` while the file cannot be replaced in its folder: as a user without
// the right to write to the folder (POSIX, in a child process through
// AlsGewoehnlicherNutzer, the folder made read-only meanwhile), or while another
// program holds the file without letting it be replaced (Windows, in this process).
// The probe's result (0..127); -1 when the child could not run it.
int MitGesperrterDatei(const std::filesystem::path& datei, const std::function<int()>& probe);

}  // namespace velmar::test
