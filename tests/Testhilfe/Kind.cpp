#include "Testhilfe/Kind.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace velmar::test {

Kind::Kind(const std::function<int()>& arbeit) {
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ > 0) return;
  int code = 2;
  try {
    code = arbeit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "unbekannte Ausnahme\n");
  }
  // Never back into the caller's code, and none of the parent's exit handlers.
  ::_exit(code);
}

Kind::~Kind() {
  if (pid_ <= 0) return;
  Toete();
  while (::waitpid(pid_, nullptr, 0) == -1 && errno == EINTR) {
  }
}

void Kind::Toete() noexcept {
  // An ended child that is not yet reaped keeps its number: the signal cannot hit another process.
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

Kind::Ende Kind::Warte() {
  if (pid_ <= 0) throw std::logic_error("Kind::Warte: kein Kind");
  int status = 0;
  rusage nutzung{};
  pid_t ergebnis = -1;
  while ((ergebnis = ::wait4(pid_, &status, 0, &nutzung)) == -1 && errno == EINTR) {
  }
  pid_ = -1;
  if (ergebnis == -1) throw std::runtime_error("wait4");
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, nutzung.ru_maxrss};
}

}  // namespace velmar::test
