// A file written from its start by a download or a copy: created, or emptied when
// it exists, and filled piece by piece; or, for a download that continues where
// an earlier one broke, opened with its bytes kept and filled on from its end.
// Programs this process starts meanwhile do not inherit it. Failures raise
// velmar::Fehler (input/output or access).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "Plattform/Deskriptor.h"

namespace velmar::dateien {

class Zieldatei {
 public:
  enum class Beginn { Leer, Fortsetzen };

  // With Fortsetzen an existing file keeps its bytes and Geschrieben() starts at its size.
  explicit Zieldatei(std::filesystem::path datei, Beginn beginn = Beginn::Leer);
  // Closes without reporting; call Schliesse to learn whether the last writes held.
  ~Zieldatei() = default;
  Zieldatei(const Zieldatei&) = delete;
  Zieldatei& operator=(const Zieldatei&) = delete;

  // Appends all bytes.
  void Schreibe(std::string_view daten);
  // Drops every byte so far, to write the file anew from its start.
  void Leere();
  // Closes now and reports a failed close (where some file systems report failed writes).
  void Schliesse();
  std::uint64_t Geschrieben() const noexcept { return geschrieben_; }
  // The open file, for writes at given places (Deskriptor::SchreibeAn, KopiereBereich).
  const Deskriptor& Datei() const noexcept { return deskriptor_; }

 private:
  std::filesystem::path datei_;
  Deskriptor deskriptor_;
  std::uint64_t geschrieben_ = 0;
};

}  // namespace velmar::dateien
