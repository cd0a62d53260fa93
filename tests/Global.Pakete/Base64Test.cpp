#include "Global.Pakete/Base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmar::pakete {
namespace {

TEST(Base64, LiestWieDerDecoderDerSignaturdateien) {
  struct Fall {
    const char* text;
    std::optional<std::string> bytes;
  };
  const std::vector<Fall> faelle = {
      {"", ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TWFuTWE=", "ManMa"},
      {"+/+/", std::string("\xfb\xff\xbf", 3)},
      // White space (space, tab, CR, LF) anywhere, also inside the padding.
      {" T W\r\nF u\t", "Man"},
      {"TQ= =\n", "M"},
      {"   ", ""},
      // Leftover bits in the last character are not looked at.
      {"TR==", "M"},
      // Padding is required and only at the end.
      {"TQ", std::nullopt},
      {"TWE", std::nullopt},
      {"T", std::nullopt},
      {"TQ=", std::nullopt},
      {"T===", std::nullopt},
      {"====", std::nullopt},
      {"TQ==TWFu", std::nullopt},
      {"TQ==TQ==", std::nullopt},
      {"TW=u", std::nullopt},
      // Any other character.
      {"TW-u", std::nullopt},
      {"TW_u", std::nullopt},
      {"TWFu\v", std::nullopt},
      {"TWFu\xC2\xA0", std::nullopt},  // no-break space
      {"TW\0u", std::nullopt},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.text);
    EXPECT_EQ(Base64::Lies(fall.text), fall.bytes);
  }
  EXPECT_EQ(Base64::Lies(std::string("TW\0u", 4)), std::nullopt);
}

TEST(Base64, SchreibenUndLesenHinUndZurueck) {
  std::string alle;
  for (int i = 0; i < 256; ++i) alle += static_cast<char>(i);
  for (std::size_t laenge : {0u, 1u, 2u, 3u, 4u, 255u, 256u}) {
    const std::string bytes = alle.substr(0, laenge);
    const std::string text = Base64::Schreibe(bytes);
    EXPECT_EQ(text.size(), (laenge + 2) / 3 * 4);
    EXPECT_EQ(Base64::Lies(text), bytes);
  }
  EXPECT_EQ(Base64::Schreibe("Ma"), "TWE=");
}

}  // namespace
}  // namespace velmar::pakete
