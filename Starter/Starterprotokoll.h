// The launcher log "starter.log" in the folder "protokoll" of the base folder: one
// entry per message, shared by every launcher process of the user, and the error
// stream beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "Starter/Starterumgebung.h"

namespace velmar::starter {

class Starterprotokoll {
 public:
  static constexpr std::uintmax_t Protokollgrenze = 1024 * 1024;

  // Writes into the base folder of the environment, which must outlive it.
  explicit Starterprotokoll(const Starterumgebung& umgebung) : umgebung_(umgebung) {}
  explicit Starterprotokoll(Starterumgebung&&) = delete;

  // Appends "yyyy-MM-dd HH:mm:ss {meldung}\r\n" to "starter.log" (a new or empty file
  // begins with a byte-order mark) with one write, and writes the message as one line
  // to the error stream. A log above Protokollgrenze bytes first becomes "starter.log.1". An entry that cannot be written for an input/output or
  // access error is dropped; the error stream always gets the message.
  void Melde(std::string_view meldung) const;

  // "protokoll" under `Basis`: the launcher log, product logs and restart files.
  std::filesystem::path Protokoll() const;

 private:
  const Starterumgebung& umgebung_;
};

}  // namespace velmar::starter
