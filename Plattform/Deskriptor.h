// An owned POSIX file descriptor, the one way the platform code opens a file for
// reading, and the reading and copying done on an open file, so that code beside
// the platform's needs no system calls of its own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace velmar::dateien {

class Deskriptor {
 public:
  Deskriptor() noexcept = default;
  explicit Deskriptor(int nummer) noexcept : nummer_(nummer) {}
  Deskriptor(Deskriptor&& anderer) noexcept : nummer_(anderer.Freigeben()) {}
  Deskriptor& operator=(Deskriptor&& anderer) noexcept;
  Deskriptor(const Deskriptor&) = delete;
  Deskriptor& operator=(const Deskriptor&) = delete;
  ~Deskriptor();

  int Nummer() const noexcept { return nummer_; }
  bool Offen() const noexcept { return nummer_ >= 0; }
  // Reads up to `anzahl` bytes from the current position; 0 at the end of the file.
  // Interrupted calls are repeated; `datei` names the file in the error.
  std::size_t Lies(void* ziel, std::size_t anzahl, const std::filesystem::path& datei) const;
  // Moves the position back to the start of the file, for reading it once more.
  void ZumAnfang(const std::filesystem::path& datei) const;
  // Gives up ownership; the caller closes the descriptor.
  int Freigeben() noexcept;
  // Closes now and reports a failure of close() (which is where some file
  // systems report failed writes).
  void Schliesse(const std::filesystem::path& datei);

 private:
  int nummer_ = -1;
};

// Opens an existing regular file for reading, following symbolic links. A folder,
// FIFO, socket or device is refused at once, without blocking, as an input/output
// error. The descriptor is closed on exec.
Deskriptor OeffneZumLesen(const std::filesystem::path& datei);

// Writes all bytes to the open file, taking partial writes and interruptions as they come;
// `anzeige` names the file in the error ("Schreiben von {anzeige}").
void SchreibeAlles(int nummer, const char* daten, std::size_t anzahl, std::string_view anzeige);

// Copies the whole content of the open file, from its start whatever was read before,
// over `nach` (created or emptied; a symbolic link there is followed) and gives `nach`
// the permission bits of the source, never the special ones. The system's own errors
// are kept, so that a busy target (a running program's file) or a folder in the way
// reads as the input/output error it is.
void KopiereUeber(const Deskriptor& von, const std::filesystem::path& nach);

}  // namespace velmar::dateien
