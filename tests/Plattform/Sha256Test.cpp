/*
 * Hashes known messages with Sha256, once in a single piece and once in pieces of seven bytes, and
 * expects the same digest both ways. HexText ends a hasher: after it, both Fuege and a second
 * HexText throw, so each hash needs a new object. The hex conversion in text::Hex is checked
 * separately.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "Plattform/Fehler.h"
#include "Plattform/Sha256.h"
#include "Plattform/Text.h"

namespace velmar {
namespace {

std::string HashInStuecken(std::string_view daten, std::size_t stueck) {
  Sha256 hasher;
  // The last piece may be short: a million bytes in sevens leaves one byte at offset 999,999.
  // Empty input never enters the loop. A piece size of 0 would never advance, so the caller passes
  // 1 for the empty message.
  for (std::size_t i = 0; i < daten.size(); i += stueck)
    hasher.Fuege(daten.data() + i, std::min(stueck, daten.size() - i));
  return hasher.HexText();
}

TEST(Sha256, BekannteWerteGleichWieInStueckenGefuettert) {
  const std::string million(1'000'000, 'a');
  struct Fall {
    std::string_view daten;
    std::string_view hash;
  } faelle[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Fall& fall : faelle) {
    const std::size_t laenge = fall.daten.size();
    EXPECT_EQ(HashInStuecken(fall.daten, laenge == 0 ? 1 : laenge), fall.hash) << laenge;
    EXPECT_EQ(HashInStuecken(fall.daten, 7), fall.hash) << laenge;
  }
}

TEST(Sha256, NachDemEndeNichtsMehr) {
  Sha256 hasher;
  hasher.HexText();
  const char a = 'a';
  EXPECT_THROW(hasher.Fuege(&a, 1), Fehler);
  EXPECT_THROW(hasher.HexText(), Fehler);
}

TEST(Sha256, HexKleinJeBytesZweiZiffern) {
  EXPECT_EQ(text::Hex(""), "");
  // The explicit length keeps the leading zero byte, at which a view made from the bare literal
  // would end.
  EXPECT_EQ(text::Hex(std::string_view("\x00\x0f\xa5\xff", 4)), "000fa5ff");
  EXPECT_EQ(text::Hex(std::string_view("\x00\x0f\xa5\xff", 4), true), "000FA5FF");
}

}  // namespace
}  // namespace velmar
