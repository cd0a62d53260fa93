/*
 * Delegates to Desktopfenster::Neu, so whatever it returns, null included, reaches the caller
 * unchanged.
 */
#include "Starter/Anzeige/Desktopfenster.h"
#include "Starter/Anzeige/Fensteranzeige.h"

namespace velmar::starter {

std::unique_ptr<IStarteranzeige> Fensteranzeige(const std::filesystem::path& desktop) {
  return Desktopfenster::Neu(desktop);
}

}  // namespace velmar::starter
