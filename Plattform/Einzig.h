// A named lock shared by every process that uses the same folder: one holder at a
// time, and a lock whose holder ends in any way (a crash or SIGKILL included) is
// free again. The folder is the caller's (the launcher gives one in its base folder),
// so every process that works on the same files meets the same lock, whatever its
// environment, session or login says.
//
// A file named after the lock in that folder, never removed. POSIX: an exclusive
// flock on it; the folder is the user's own (mode 0700, checked to belong to the
// user and not to be a link). Windows: an exclusive byte-range lock (LockFileEx).
// Either way programs the holder starts never inherit it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace velmar {

class Einzig {
 public:
  // Takes the lock in `ordner` (created when missing) when no one holds it; nothing
  // when another holder has it (this process included). A name that is empty or holds
  // "/" or "\\" is a programming error (Fehlerart::Argument); a lock that cannot be
  // made at all raises Fehler (Zugriff for a folder others may write into).
  static std::optional<Einzig> Versuche(const std::filesystem::path& ordner, std::string_view name);
  // Tries again and again until the lock is taken or `frist` has passed (then
  // nothing). A cancellation ends the wait at once (Fehlerart::Abbruch).
  static std::optional<Einzig> Warte(const std::filesystem::path& ordner, std::string_view name,
                                     std::chrono::milliseconds frist, std::stop_token abbruch);

  Einzig(Einzig&&) noexcept;
  Einzig& operator=(Einzig&&) noexcept;
  // Releases the lock.
  ~Einzig();

  const std::string& Name() const noexcept { return name_; }

 private:
  struct Griff;
  Einzig(std::string name, std::unique_ptr<Griff> griff);

  std::string name_;
  std::unique_ptr<Griff> griff_;
};

namespace intern {
// Refuses, as a programming error, a name that could not name a file of its own
// (empty, "." or "..", a separator): the same names on every system.
void PruefeName(std::string_view name);
// Creates the folder (and its parents) when missing. POSIX: the folder itself with
// mode 0700; Fehlerart::Zugriff when it belongs to another user, is a link or not a
// folder, or others may use it.
void EigenerOrdner(const std::filesystem::path& ordner);
}  // namespace intern

}  // namespace velmar
