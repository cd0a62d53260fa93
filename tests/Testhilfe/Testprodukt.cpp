#include "Testhilfe/Testprodukt.h"

#include <cstdlib>
#include <stdexcept>

namespace velmar::test {

std::filesystem::path Testprodukt() {
  const char* bau = std::getenv("VELMAR_BAU");
  if (bau == nullptr) throw std::runtime_error("VELMAR_BAU is not set");
#ifdef _WIN32
  return std::filesystem::path(bau) / "tests" / "testprodukt.exe";
#else
  return std::filesystem::path(bau) / "tests" / "testprodukt";
#endif
}

}  // namespace velmar::test
