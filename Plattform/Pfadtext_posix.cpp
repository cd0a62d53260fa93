#include "Plattform/Pfadtext.h"

namespace velmar::dateien {

// POSIX paths are bytes, and the system's bytes are UTF-8: nothing to convert.
std::filesystem::path Pfad(std::string_view utf8) { return std::filesystem::path(utf8); }

std::string Utf8(const std::filesystem::path& pfad) { return pfad.native(); }

}  // namespace velmar::dateien
