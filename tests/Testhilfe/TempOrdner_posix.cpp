/*
 * Deletes a folder tree with remove_all and drops the error code.
 */
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {

void EntferneAlles(const std::filesystem::path& ordner) noexcept {
  std::error_code fehler;
  // A symbolic link is removed itself; its target stays.
  std::filesystem::remove_all(ordner, fehler);
}

}  // namespace velmar::test
