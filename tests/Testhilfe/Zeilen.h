// Texts that the system writes with the platform's line break (CR LF on Windows),
// written in a test with "\n" alone.
#pragma once

#include <string>
#include <string_view>

namespace velmar::test {

inline std::string MitZeilenende(std::string_view text) {
#ifdef _WIN32
  std::string ergebnis;
  for (char c : text) {
    if (c == '\n') ergebnis += '\r';
    ergebnis += c;
  }
  return ergebnis;
#else
  return std::string(text);
#endif
}

}  // namespace velmar::test
