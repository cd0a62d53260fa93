#include "Starter/Anzeige/Aufgabenfenster.h"
#include "Starter/Anzeige/Fensteranzeige.h"

namespace velmar::starter {

// Without the task dialog on the system, the window shows nothing and lets the
// product start at the end.
std::unique_ptr<IStarteranzeige> Fensteranzeige(const std::filesystem::path& desktop) {
  return std::make_unique<Aufgabenfenster>(desktop);
}

}  // namespace velmar::starter
