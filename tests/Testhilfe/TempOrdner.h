// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes out of scope.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Plattform/Pfadtext.h"

namespace velmar::test {

class TempOrdner {
 public:
  TempOrdner();
  // The same with a folder of that name (UTF-8) inside, which Pfad() names: a home
  // such as "Jürgen Groß 漢" for the tests of the built launcher.
  explicit TempOrdner(std::string_view unterordner);
  ~TempOrdner();
  TempOrdner(const TempOrdner&) = delete;
  TempOrdner& operator=(const TempOrdner&) = delete;

  const std::filesystem::path& Pfad() const { return pfad_; }
  // The name is UTF-8 text, as every name in the system.
  std::filesystem::path operator/(std::string_view name) const { return pfad_ / dateien::Pfad(name); }

 private:
  std::filesystem::path wurzel_;  // what goes with the object
  std::filesystem::path pfad_;
};

// Removes the folder with everything in it, as far as it can; errors are not
// reported (a test cleans up after itself, it does not fail on it). Under Wine a
// symbolic link that a host program made and whose target is gone cannot be
// removed from Windows (nor is it listed reliably), so what remains there goes
// by the host's rm.
void EntferneAlles(const std::filesystem::path& ordner) noexcept;

// Writes the bytes to the file, creating its folders.
void Schreibe(const std::filesystem::path& datei, std::string_view inhalt);
// The same through a name beside it, renamed into place: a program polling for the
// file never finds it created but still empty.
void SchreibeGanz(const std::filesystem::path& datei, std::string_view inhalt);
// The whole file as bytes.
std::string Lies(const std::filesystem::path& datei);

}  // namespace velmar::test
