// A named lock shared by all processes of the user: one holder at a time, and a
// lock whose holder ends in any way (a crash or SIGKILL included) is free again.
//
// POSIX: an exclusive flock on a file named after the lock, in $XDG_RUNTIME_DIR,
// or without a usable one in "/tmp/velmar-{uid}", a folder of the user's own
// (mode 0700, checked to belong to the user and not to be a link). Windows: a
// named mutex created with initial ownership; a name that exists already is
// held by another process. Either way programs the holder starts never inherit it.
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
  // Takes the lock when no one holds it; nothing when another holder has it (this
  // process included). A name that is empty or holds "/" or "\\" is a programming
  // error (Fehlerart::Argument); a lock that cannot be made at all raises Fehler.
  static std::optional<Einzig> Versuche(std::string_view name);
  // Tries again and again until the lock is taken or `frist` has passed (then
  // nothing). A cancellation ends the wait at once (Fehlerart::Abbruch).
  static std::optional<Einzig> Warte(std::string_view name, std::chrono::milliseconds frist, std::stop_token abbruch);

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
// POSIX: the folder that holds the lock files, created and checked on every call.
std::filesystem::path Sperrordner();
// POSIX: creates the folder with mode 0700 when missing; Fehlerart::Zugriff when
// it belongs to another user, is a link or not a folder, or others may use it.
void EigenerOrdner(const std::filesystem::path& ordner);
}  // namespace intern

}  // namespace velmar
