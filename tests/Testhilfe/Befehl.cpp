#include "Testhilfe/Befehl.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace velmar::test {

Befehlsausgabe Fuehre(const std::vector<std::string>& argumente, const std::filesystem::path& ordner) {
  if (argumente.empty()) throw std::invalid_argument("Fuehre: no program");
  int rohr[2];
  if (pipe2(rohr, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 1);
  posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 2);
  if (!ordner.empty()) posix_spawn_file_actions_addchdir_np(&aktionen, ordner.c_str());

  std::vector<std::string> kopien = argumente;
  std::vector<char*> argv;
  for (auto& a : kopien) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t kind = 0;
  int fehler = posix_spawnp(&kind, argv[0], &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  close(rohr[1]);
  if (fehler != 0) {
    close(rohr[0]);
    throw std::runtime_error("cannot start " + argumente[0]);
  }

  Befehlsausgabe ergebnis;
  char puffer[4096];
  for (;;) {
    ssize_t n = read(rohr[0], puffer, sizeof puffer);
    if (n > 0) ergebnis.text.append(puffer, static_cast<std::size_t>(n));
    else if (n == 0 || errno != EINTR) break;
  }
  close(rohr[0]);
  int status = 0;
  while (waitpid(kind, &status, 0) == -1 && errno == EINTR) {
  }
  ergebnis.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ergebnis;
}

std::string FuehreOderWirf(const std::vector<std::string>& argumente, const std::filesystem::path& ordner) {
  auto ergebnis = Fuehre(argumente, ordner);
  if (ergebnis.code != 0) {
    std::string befehl;
    for (const auto& a : argumente) befehl += (befehl.empty() ? "" : " ") + a;
    throw std::runtime_error(befehl + " failed (" + std::to_string(ergebnis.code) + "):\n" + ergebnis.text);
  }
  return ergebnis.text;
}

}  // namespace velmar::test
