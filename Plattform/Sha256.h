// SHA-256 fed piece by piece (files and archive entries are hashed as they are
// read, never held whole), written as lower-case hexadecimal digits, the form in
// which the system writes and compares hashes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "Plattform/Deskriptor.h"

namespace velmar {

class Sha256 {
 public:
  // Fehlerart::UngueltigeOperation when the cryptographic library offers no SHA-256.
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256() = default;

  void Fuege(const void* daten, std::size_t laenge);
  // Ends the hash: 64 lower-case hexadecimal digits. Once; a further call or Fuege
  // afterwards is an invalid operation.
  std::string HexText();

  // The hash of a file's bytes, read piece by piece. Only regular files are read
  // (a FIFO or device is an input/output error); cancellation is looked at
  // between pieces.
  static std::string VonDatei(const std::filesystem::path& datei, std::stop_token abbruch = {});
  // The same of a file open for reading, from where it stands to its end; `datei`
  // names it in errors.
  static std::string VonDatei(const dateien::Deskriptor& offen, const std::filesystem::path& datei,
                              std::stop_token abbruch = {});
  // The whole file open for reading, through reads at offsets: its position stays
  // where it is, and other threads may read the same file meanwhile.
  static std::string VonGanzerDatei(const dateien::Deskriptor& offen, const std::filesystem::path& datei,
                                    std::stop_token abbruch = {});

 private:
  // The cryptographic library's state, inside the implementation.
  struct Kontext;
  struct Freigabe {
    void operator()(Kontext* kontext) const noexcept;
  };
  std::unique_ptr<Kontext, Freigabe> kontext_;
  bool fertig_ = false;
};

}  // namespace velmar
