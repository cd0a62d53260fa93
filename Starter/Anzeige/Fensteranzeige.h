// The installer window of the running system: the task dialog on Windows, a GTK
// window on a Linux desktop; none where there is no graphical session or toolkit.
#pragma once

#include <filesystem>
#include <memory>

#include "Starter/Anzeige/IStarteranzeige.h"

namespace velmar::starter {

// `desktop`: the user's desktop folder, for the words of the finished text.
std::unique_ptr<IStarteranzeige> Fensteranzeige(const std::filesystem::path& desktop);

}  // namespace velmar::starter
