/*
 * Spawns /bin/sh as a child process, blocks until it ends and turns its wait status into one
 * result.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <optional>
#include <string>

#include "Bildschirm.h"

extern char** environ;

namespace velmar::test {

std::optional<int> Shell(const std::string& befehl) {
  std::string sh = "/bin/sh", c = "-c", zeile = befehl;
  char* argumente[] = {sh.data(), c.data(), zeile.data(), nullptr};
  pid_t kind = 0;
  if (posix_spawn(&kind, "/bin/sh", nullptr, nullptr, argumente, environ) != 0) return std::nullopt;
  int status = 0;
  while (waitpid(kind, &status, 0) < 0) {
  }
  // A shell ended by a signal gives -1, which no exit code (0 to 255) can be.
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace velmar::test
