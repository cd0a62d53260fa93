// A file system of its own at a folder whose reads a test can make hang, as a network
// share hangs when its server goes away, or fail once part-way through a file: a FUSE
// file system served by a thread of the test, so that the kernel's own calls meet the
// hang (read(2) blocks in the kernel until the server answers). Its files lie in its
// root, their bytes in memory. Only where the process may mount one (root on Linux
// with /dev/fuse); elsewhere Neu gives nothing and the test skips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace velmar::test {

class Klemmlaufwerk {
 public:
  // Mounts it at the folder (created when missing); nothing where that is not possible.
  static std::unique_ptr<Klemmlaufwerk> Neu(const std::filesystem::path& ordner);
  // Ends every read still held with an input/output error, then unmounts.
  ~Klemmlaufwerk();
  Klemmlaufwerk(const Klemmlaufwerk&) = delete;
  Klemmlaufwerk& operator=(const Klemmlaufwerk&) = delete;

  // A file of the root with these bytes (a new time of change, nothing served yet); its path.
  std::filesystem::path Lege(const std::string& name, std::string inhalt);
  // Moves the file of a folder onto it, leaving a symbolic link in its place, so that
  // the folder reads as a share; with `klemmeAb`, reads from there on hang (Klemme).
  // The name it has here (two files of one name cannot move).
  std::string Verlege(const std::filesystem::path& datei, std::optional<std::uint64_t> klemmeAb = 0);
  // Reads of the file that reach byte `ab` are served up to it; from there on they
  // get no answer until Loese (or, should a test hang on one, for half a minute).
  void Klemme(const std::string& name, std::uint64_t ab);
  // The first read that reaches byte `ab` is served up to it, the next one fails with
  // EIO (`kurz`: finds the end of the file there instead), once; later reads go through.
  void StoereEinmal(const std::string& name, std::uint64_t ab, bool kurz = false);
  // Waits until a read is held (true), at most 20 seconds.
  bool WarteAufGehaltenes();
  // The reads held fail with EIO; none is held from now on.
  void Loese();
  // The bytes served of the file so far.
  std::uint64_t Geliefert(const std::string& name) const;

  struct Zustand;

 private:
  explicit Klemmlaufwerk(std::unique_ptr<Zustand> zustand);
  std::unique_ptr<Zustand> zustand_;
};

}  // namespace velmar::test
