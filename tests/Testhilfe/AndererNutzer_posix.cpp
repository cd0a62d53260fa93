/*
 * Runs the probe in a forked Kind that first gives up root and turns failures into exit codes.
 */
#include "Testhilfe/AndererNutzer.h"

#include <grp.h>
#include <unistd.h>

#include "Testhilfe/Kind.h"

namespace velmar::test {

int AlsGewoehnlicherNutzer(const std::function<int()>& probe) {
  constexpr uid_t niemand = 65534;
  Kind kind([&] {
    // Groups and gid change first, as setuid takes away the right to.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(niemand) != 0 || setuid(niemand) != 0)) return 125;
    try {
      return probe() & 0x7f;
    } catch (...) {
      return 126;
    }
  });
  const Kind::Ende ende = kind.Warte();
  return ende.code < 0 || ende.code == 125 ? -1 : ende.code;
}

}  // namespace velmar::test
