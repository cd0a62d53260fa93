#include "Testhilfe/AndererNutzer.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace velmar::test {

int AlsGewoehnlicherNutzer(const std::function<int()>& probe) {
  constexpr uid_t niemand = 65534;
  pid_t kind = fork();
  if (kind < 0) throw std::runtime_error("fork");
  if (kind == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(niemand) != 0 || setuid(niemand) != 0))
      _exit(125);
    int ergebnis = 126;
    try {
      ergebnis = probe();
    } catch (...) {
    }
    _exit(ergebnis & 0x7f);
  }
  int status = 0;
  while (waitpid(kind, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 125) return -1;
  return WEXITSTATUS(status);
}

}  // namespace velmar::test
