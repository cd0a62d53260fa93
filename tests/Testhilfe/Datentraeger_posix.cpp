/*
 * Brings a test to the limits of a disk in two ways: a tmpfs of fixed size that is filled up to a
 * remainder, or a shell that limits the file size before it becomes the program.
 */
#include "Testhilfe/Datentraeger.h"

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <fstream>
#include <string>
#include <vector>

namespace velmar::test {

namespace fs = std::filesystem;

std::unique_ptr<KleinerDatentraeger> KleinerDatentraeger::Neu(const fs::path& ordner, std::uint64_t bytes) {
#if defined(__linux__)
  fs::create_directories(ordner);
  const std::string angaben = "size=" + std::to_string(bytes) + ",mode=0755";
  if (::mount("tmpfs", ordner.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, angaben.c_str()) != 0) return nullptr;
  return std::unique_ptr<KleinerDatentraeger>(new KleinerDatentraeger(ordner));
#else
  (void)ordner, (void)bytes;
  return nullptr;
#endif
}

KleinerDatentraeger::~KleinerDatentraeger() {
#if defined(__linux__)
  ::umount2(ordner_.c_str(), MNT_DETACH);
#endif
}

void KleinerDatentraeger::LassFrei(std::uint64_t frei) {
  struct statvfs angaben {};
  if (::statvfs(ordner_.c_str(), &angaben) != 0) return;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
  const std::uint64_t jetzt = static_cast<std::uint64_t>(angaben.f_bavail) * angaben.f_frsize;
  if (jetzt <= frei) return;
  std::ofstream fuellung(ordner_ / "fuellung", std::ios::binary | std::ios::app);
  const std::vector<char> block(64 * 1024, 'f');
  // With 1048576 bytes available and `frei` 100000, 948576 are written: 14 blocks of 65536 and a
  // last piece of 31072.
  for (std::uint64_t rest = jetzt - frei; rest > 0;) {
    const std::uint64_t stueck = std::min<std::uint64_t>(rest, block.size());
    fuellung.write(block.data(), static_cast<std::streamsize>(stueck));
    rest -= stueck;
  }
}

// The division rounds down: 1000 bytes become one block of 512. The program is the shell's $0 and
// the arguments are its $@, so blanks in them need no quoting.
std::vector<std::string> MitDateigrenze(std::uint64_t bytes, const fs::path& programm,
                                        std::vector<std::string> argumente) {
  // sh's ulimit counts 512-byte blocks; the ignored signal stays ignored across exec.
  std::vector<std::string> aufruf = {"/bin/sh", "-c",
                                     "trap '' XFSZ; ulimit -f " + std::to_string(bytes / 512) + "; exec \"$0\" \"$@\"",
                                     programm.string()};
  for (std::string& a : argumente) aufruf.push_back(std::move(a));
  return aufruf;
}

}  // namespace velmar::test
