/*
 * Builds the paths of the tests' helper programs from the environment variable VELMAR_BAU, without
 * checking that they exist.
 */
#include "Testhilfe/Testprodukt.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace velmar::test {

std::filesystem::path Testprogramm(std::string_view name) {
  const char* bau = std::getenv("VELMAR_BAU");
  if (bau == nullptr) throw std::runtime_error("VELMAR_BAU is not set");
#ifdef _WIN32
  // Appended as text, so that a dot in the name survives: "a.b" gives "a.b.exe".
  return std::filesystem::path(bau) / "tests" / (std::string(name) + ".exe");
#else
  return std::filesystem::path(bau) / "tests" / std::string(name);
#endif
}

std::filesystem::path Testprodukt() { return Testprogramm("testprodukt"); }

}  // namespace velmar::test
