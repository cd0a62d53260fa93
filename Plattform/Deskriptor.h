// An owned open file, the one way the system opens a file for reading, and the
// reading, writing and copying done on an open file, so that code beside the
// platform's needs no system calls of its own. The system's handle (a file
// descriptor, a Windows HANDLE) stays inside the platform code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

namespace velmar::dateien {

struct Lesefrist;
class Lesewache;

class Deskriptor {
 public:
  Deskriptor() noexcept = default;
  Deskriptor(Deskriptor&& anderer) noexcept : griff_(anderer.griff_), wache_(std::move(anderer.wache_)) {
    anderer.griff_ = Ungueltig;
  }
  Deskriptor& operator=(Deskriptor&& anderer) noexcept;
  Deskriptor(const Deskriptor&) = delete;
  Deskriptor& operator=(const Deskriptor&) = delete;
  ~Deskriptor();

  bool Offen() const noexcept { return griff_ != Ungueltig; }
  // Reads up to `anzahl` bytes from the current position; 0 at the end of the file.
  // Interrupted calls are repeated; `datei` names the file in the error.
  std::size_t Lies(void* ziel, std::size_t anzahl, const std::filesystem::path& datei) const;
  // Reads up to `anzahl` bytes at the 64-bit offset `stelle`, leaving the position
  // alone, so that several threads may read one open file at once; 0 at or beyond
  // the end of the file.
  std::size_t LiesAn(std::uint64_t stelle, void* ziel, std::size_t anzahl, const std::filesystem::path& datei) const;
  // Writes all bytes at the current position, taking partial writes and
  // interruptions as they come; `anzeige` names the file in the error
  // ("Schreiben von {anzeige}").
  void Schreibe(const char* daten, std::size_t anzahl, std::string_view anzeige) const;
  // The size of the open file now.
  std::uint64_t Groesse(const std::filesystem::path& datei) const;
  // The time of the open file's last change in the system's own ticks (nanoseconds
  // on POSIX, 100 ns on Windows): for telling a changed file from one seen before,
  // not a date to show.
  std::int64_t Aenderungszeit(const std::filesystem::path& datei) const;
  // Moves the position back to the start of the file, for reading it once more.
  void ZumAnfang(const std::filesystem::path& datei) const;
  // Moves the position to the byte at `stelle` from the start.
  void ZuStelle(std::uint64_t stelle, const std::filesystem::path& datei) const;
  // Reads up to `anzahl` bytes at `stelle`; 0 at or beyond the end. Several threads
  // may read one open file this way at once; the position of Lies is not kept.
  std::size_t LiesAn(void* ziel, std::size_t anzahl, std::uint64_t stelle, const std::filesystem::path& datei) const;
  // Writes all bytes at `stelle` (the file grows as needed); as LiesAn for threads.
  void SchreibeAn(const char* daten, std::size_t anzahl, std::uint64_t stelle, std::string_view anzeige) const;
  // From now on every read (Lies, LiesAn) waits for the system at most the stall
  // time and ends at once on cancellation (Lesewache): for a file on a share that may
  // stop answering. Costs each read two thread hand-overs.
  void Bewache(const Lesefrist& frist);
  // True once a watched read waited in vain.
  bool Stillgestanden() const noexcept;
  // Closes now and reports a failure of the close (which is where some file
  // systems report failed writes).
  void Schliesse(const std::filesystem::path& datei);

 private:
  friend struct Griffzugang;
  static constexpr std::intptr_t Ungueltig = -1;
  std::intptr_t griff_ = Ungueltig;
  std::shared_ptr<const Lesewache> wache_;
};

// Opens an existing regular file for reading, following symbolic links. A folder,
// FIFO, socket or device is refused at once, without blocking, as an input/output
// error. Programs started later do not inherit it.
Deskriptor OeffneZumLesen(const std::filesystem::path& datei);

// Copies the whole content of the open file, from its start whatever was read
// before, over `nach` (created or emptied) and gives `nach` the permission bits of
// the source, never the special ones. A symbolic link at `nach` is refused, never
// followed, so a copy cannot write through a planted link. The system's own errors
// are kept, so that a busy target (a running program's file), a link or a folder in
// the way reads as the input/output error it is. Cancellation is looked at between
// pieces. The cheapest way the file system offers: a clone sharing the source's
// blocks where it can (FICLONE on Linux, block cloning on Windows), else a copy in
// the kernel (copy_file_range), else through a buffer. A clone is as independent of
// its source as a copy: writing to one never changes the other.
void KopiereUeber(const Deskriptor& von, const std::filesystem::path& nach, std::stop_token abbruch = {});
// The same from a file named by its path (which must be a regular file).
void KopiereUeber(const std::filesystem::path& von, const std::filesystem::path& nach,
                  std::stop_token abbruch = {});
// The same, false instead of an input/output or access error; cancellation throws.
bool TryKopiereUeber(const std::filesystem::path& von, const std::filesystem::path& nach,
                     std::stop_token abbruch = {});

// Sees the bytes of a copy piece by piece, in order.
using Mitleser = std::function<void(const char* daten, std::size_t anzahl)>;
// KopiereUeber for a copy whose bytes must be proven (a checksum, the first bytes):
// `mitleser` is handed every byte that `nach` holds, exactly as `nach` holds it.
// Where the file system clones, the clone is read back: it holds the source's blocks
// as they were at that moment, which no earlier read of the source can vouch for.
// Elsewhere the bytes pass through a buffer, each piece handed over as it has been
// written; the kernel's copy is not used, since its bytes would have to be read once
// more. Returns the number of bytes in `nach`. `quelle` names the source in messages.
std::uint64_t KopiereMitlesend(const Deskriptor& von, const std::filesystem::path& quelle,
                               const std::filesystem::path& nach, const Mitleser& mitleser,
                               std::stop_token abbruch = {});

// Copies `laenge` bytes of `von` from `vonStelle` into `nach` (open for writing) at
// `nachStelle`, in the kernel where the system can (sharing the blocks where the
// file system can); the bytes copied, fewer only when the source ends first.
// Cancellation is looked at between pieces.
std::uint64_t KopiereBereich(const Deskriptor& von, std::uint64_t vonStelle, const Deskriptor& nach,
                             std::uint64_t nachStelle, std::uint64_t laenge, const std::filesystem::path& quelle,
                             std::string_view ziel, std::stop_token abbruch = {});

namespace intern {
// What KopiereBereich leaves to the kernel: the bytes it copied from the start of the
// range (0 where the system cannot copy between these files); the rest goes through
// a buffer.
std::uint64_t KopiereBereichImKern(const Deskriptor& von, std::uint64_t vonStelle, const Deskriptor& nach,
                                   std::uint64_t nachStelle, std::uint64_t laenge, std::string_view ziel,
                                   const std::stop_token& abbruch);
}  // namespace intern

}  // namespace velmar::dateien
