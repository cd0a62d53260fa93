/*
 * Maps an empty optional to unsetenv and a value to an overwriting setenv, turning the C library's
 * error number into an exception.
 */
#include "Testhilfe/Umgebung.h"

#include <stdlib.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace velmar::test {

void SetzeUmgebung(const std::string& name, const std::optional<std::string>& wert) {
  const int r = wert ? ::setenv(name.c_str(), wert->c_str(), 1) : ::unsetenv(name.c_str());
  if (r != 0) throw std::runtime_error("setenv " + name + ": " + std::strerror(errno));
  if (name == "TZ") ::tzset();
}

}  // namespace velmar::test
