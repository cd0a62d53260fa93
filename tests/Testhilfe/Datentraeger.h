// A small file system of its own at a folder, so that a test meets a full disk as
// a user does ("no space left on device"): a tmpfs mounted there for the object's
// life. Only where the process may mount one (root on Linux); elsewhere Neu gives
// nothing, and the test takes a file-size limit instead (Dateigrenze).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace velmar::test {

class KleinerDatentraeger {
 public:
  // Mounts a file system of `bytes` at the folder (created when missing).
  static std::unique_ptr<KleinerDatentraeger> Neu(const std::filesystem::path& ordner, std::uint64_t bytes);
  // Unmounts it; what is on it goes.
  ~KleinerDatentraeger();
  KleinerDatentraeger(const KleinerDatentraeger&) = delete;
  KleinerDatentraeger& operator=(const KleinerDatentraeger&) = delete;

  // Fills it with a file of its own until at most `frei` bytes are left.
  void LassFrei(std::uint64_t frei);

 private:
  explicit KleinerDatentraeger(std::filesystem::path ordner) : ordner_(std::move(ordner)) {}
  std::filesystem::path ordner_;
};

// The arguments that run `programm` with `argumente` so that no file it writes can
// grow beyond `bytes` (the write fails, "file too large"; POSIX through sh and
// ulimit, the signal for it ignored). Empty where there is no such limit (Windows).
std::vector<std::string> MitDateigrenze(std::uint64_t bytes, const std::filesystem::path& programm,
                                        std::vector<std::string> argumente);

}  // namespace velmar::test
