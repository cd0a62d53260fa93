// Paths and the UTF-8 text the system keeps them as. Every path built from text
// (a setting, an argument, a member name of a package) and every path shown,
// logged or stored as text goes through these two: on Windows the standard
// library would take and give the ANSI code page's bytes, not UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmar::dateien {

// The path that the UTF-8 text names.
std::filesystem::path Pfad(std::string_view utf8);
// The path as UTF-8 text, in the system's own form (back slashes on Windows).
std::string Utf8(const std::filesystem::path& pfad);

}  // namespace velmar::dateien
