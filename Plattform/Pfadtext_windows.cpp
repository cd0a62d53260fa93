#include "Plattform/Pfadtext.h"

#include "Plattform/Windowshilfe.h"

namespace velmar::dateien {

// Windows paths are UTF-16; the conversion is the one every Win32 call of the
// platform layer uses, so that a text names the same file here and there. Paths
// are held and shown in their plain form; the file calls alone take the long one
// (windows::Lang), so a path given in the long form compares and reads as the same.
std::filesystem::path Pfad(std::string_view utf8) { return windows::AlsPfad(windows::Gewoehnlich(windows::Breit(utf8))); }

std::string Utf8(const std::filesystem::path& pfad) { return windows::Schmal(windows::Gewoehnlich(pfad.native())); }

}  // namespace velmar::dateien
