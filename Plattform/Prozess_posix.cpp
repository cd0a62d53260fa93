#include "Plattform/Prozess.h"
#include "Plattform/Zeitzone.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace velmar::system {

namespace {

// Owns the attribute objects of one posix_spawn call.
class Startangaben {
 public:
  Startangaben() {
    aktionenGut_ = posix_spawn_file_actions_init(&aktionen_) == 0;
    attributeGut_ = posix_spawnattr_init(&attribute_) == 0;
  }
  ~Startangaben() {
    if (aktionenGut_) posix_spawn_file_actions_destroy(&aktionen_);
    if (attributeGut_) posix_spawnattr_destroy(&attribute_);
  }
  Startangaben(const Startangaben&) = delete;
  Startangaben& operator=(const Startangaben&) = delete;

  bool Richte(const std::filesystem::path& arbeitsordner) {
    if (!aktionenGut_ || !attributeGut_) return false;
    if (!arbeitsordner.empty() &&
        posix_spawn_file_actions_addchdir_np(&aktionen_, arbeitsordner.c_str()) != 0)
      return false;
#if !defined(__APPLE__)
    // Only the standard streams reach the program, also not a descriptor a library
    // opened without close-on-exec.
    if (posix_spawn_file_actions_addclosefrom_np(&aktionen_, 3) != 0) return false;
#endif
    // The launcher blocks its interrupt signals in every thread; the child must
    // not inherit that, nor any disposition other than the default.
    sigset_t leer;
    sigemptyset(&leer);
    sigset_t alle;
    sigfillset(&alle);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#if defined(__APPLE__)
    flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#endif
    return posix_spawnattr_setsigmask(&attribute_, &leer) == 0 &&
           posix_spawnattr_setsigdefault(&attribute_, &alle) == 0 && posix_spawnattr_setflags(&attribute_, flags) == 0;
  }

  const posix_spawn_file_actions_t* Aktionen() const { return &aktionen_; }
  const posix_spawnattr_t* Attribute() const { return &attribute_; }

 private:
  posix_spawn_file_actions_t aktionen_{};
  posix_spawnattr_t attribute_{};
  bool aktionenGut_ = false;
  bool attributeGut_ = false;
};

void ErnteImHintergrund(pid_t kind) noexcept {
  try {
    std::thread([kind] {
      int status = 0;
      while (waitpid(kind, &status, 0) == -1 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the process runs all the same and is reaped when the launcher ends.
  }
}

}  // namespace

bool StarteLosgeloest(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
                      const std::filesystem::path& arbeitsordner, const std::vector<std::string>& ohne) {
  if (programm.empty()) return false;
  Startangaben angaben;
  if (!angaben.Richte(arbeitsordner)) return false;

  std::string name = programm.string();
  std::vector<char*> argv;
  argv.reserve(argumente.size() + 2);
  argv.push_back(name.data());
  std::vector<std::string> kopien(argumente);
  for (auto& argument : kopien) argv.push_back(argument.data());
  argv.push_back(nullptr);

  std::vector<std::string> umgebung = Kindumgebung(ohne);
  std::vector<char*> envp;
  envp.reserve(umgebung.size() + 1);
  for (auto& eintrag : umgebung) envp.push_back(eintrag.data());
  envp.push_back(nullptr);

  // glibc (since 2.24) and macOS report a failed chdir or exec in the child as the
  // result of posix_spawn itself, so a missing or non-executable file gives false.
  pid_t kind = 0;
  if (posix_spawn(&kind, programm.c_str(), angaben.Aktionen(), angaben.Attribute(), argv.data(),
                  envp.data()) != 0)
    return false;
  ErnteImHintergrund(kind);
  return true;
}

}  // namespace velmar::system
