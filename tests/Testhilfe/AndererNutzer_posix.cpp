/*
 * Runs a probe in a forked child that first gives up root for an unprivileged user, and carries
 * its result back through the exit code.
 */
#include "Testhilfe/AndererNutzer.h"

#include <grp.h>
#include <unistd.h>

#include <stdexcept>

#include "Testhilfe/Kind.h"

namespace velmar::test {

namespace {
constexpr uid_t niemand = 65534;
}  // namespace

void GibDemGewoehnlichenNutzer(const std::filesystem::path& ordner) {
  if (geteuid() != 0) return;
  if (::lchown(ordner.c_str(), niemand, niemand) != 0) throw std::runtime_error("lchown " + ordner.string());
  // The iterator does not enter linked folders and lchown changes a link itself, so nothing
  // outside the folder changes hands.
  for (const auto& eintrag : std::filesystem::recursive_directory_iterator(ordner))
    if (::lchown(eintrag.path().c_str(), niemand, niemand) != 0)
      throw std::runtime_error("lchown " + eintrag.path().string());
}

int AlsGewoehnlicherNutzer(const std::function<int()>& probe) {
  Kind kind([&] {
    // The groups go before the user id: after setuid the process may no longer change them.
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
