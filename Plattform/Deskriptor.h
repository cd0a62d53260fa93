// An owned POSIX file descriptor, and the one way the platform code opens a file
// for reading. Used by the platform's own sources (files, ZIP archives).
#pragma once

#include <filesystem>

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

}  // namespace velmar::dateien
