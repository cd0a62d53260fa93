// Bytes written as hexadecimal pairs in a test ("30 03 02 01 05"); blanks between
// pairs are skipped.
#pragma once

#include <string>
#include <string_view>

namespace velmar::test {

inline std::string AusHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    i += 2;
  }
  return bytes;
}

}  // namespace velmar::test
