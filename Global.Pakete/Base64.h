// Base64 (RFC 4648, the standard alphabet) as the signature file carries it.
// Reading follows the decoder the signature files were made for: space, tab,
// CR and LF are ignored anywhere, the padding with "=" is required (the text
// without white space comes in groups of four), and any other character makes
// the whole text invalid. Bits left over in the last character are not looked at.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmar::pakete {

class Base64 {
 public:
  Base64() = delete;

  // The decoded bytes; nothing when the text is not valid Base64. The empty
  // text decodes to no bytes.
  static std::optional<std::string> Lies(std::string_view text);
  // The bytes as Base64 with padding, in one line.
  static std::string Schreibe(std::string_view bytes);
};

}  // namespace velmar::pakete
