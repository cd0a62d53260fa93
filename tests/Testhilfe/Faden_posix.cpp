#include "Testhilfe/Faden.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Testhilfe/WarteBis.h"

namespace velmar::test {

namespace {

// The state letter of /proc/self/task/{faden}/stat: after the name in parentheses,
// which may itself hold blanks and parentheses.
char Zustand(long faden) {
  std::ifstream datei("/proc/self/task/" + std::to_string(faden) + "/stat");
  std::stringstream inhalt;
  inhalt << datei.rdbuf();
  const std::string text = inhalt.str();
  const auto ende = text.rfind(')');
  if (ende == std::string::npos || ende + 2 >= text.size()) return '?';
  return text[ende + 2];
}

}  // namespace

long EigenerFaden() noexcept { return static_cast<long>(::gettid()); }

bool WarteBisBlockiert(long faden, std::chrono::milliseconds frist) {
  // S: an interruptible sleep (futex, poll, nanosleep); D: one that is not (disk).
  return WarteBis(
      [faden] {
        const char zustand = Zustand(faden);
        return zustand == 'S' || zustand == 'D';
      },
      frist);
}

}  // namespace velmar::test
