#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Global.Aktualisierung.Starter/Starteranbindung.h"

namespace velmar::anbindung {
namespace {

using Liste = std::vector<std::string>;

std::string Strings(std::size_t anzahl) {
  std::string json = "[";
  for (std::size_t i = 0; i < anzahl; ++i) json += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
  return json + "]";
}

// A JSON array of one string, padded to exactly `einheiten` UTF-16 code units with the
// given character (which counts `breite` units).
std::string Auffuellen(std::size_t einheiten, const std::string& zeichen, std::size_t breite) {
  std::string json = "[\"";
  for (std::size_t i = 0; i < (einheiten - 4) / breite; ++i) json += zeichen;
  return json + "\"]";
}

TEST(Starteranbindung, NimmtArgumentlistenUnveraendert) {
  struct Fall {
    std::string inhalt;
    Liste argumente;
  };
  const std::vector<Fall> faelle = {
      {"[]", {}},
      {" \r\n [ \"--oeffne\" , \"\" , \"a b\\\"c\" , \"\xC3\xA4\\u00FC\" ] \n",
       {"--oeffne", "", "a b\"c", "\xC3\xA4\xC3\xBC"}},
      {"\xEF\xBB\xBF[\"x\"]", {"x"}},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(Starteranbindung::NeustartArgumente(fall.inhalt), fall.argumente);

  const auto hundert = Starteranbindung::NeustartArgumente(Strings(100));
  ASSERT_TRUE(hundert);
  EXPECT_EQ(hundert->size(), 100u);
  EXPECT_EQ(hundert->back(), "99");
}

TEST(Starteranbindung, WeistAllesAndereAb) {
  const std::vector<std::optional<std::string>> abgewiesen = {
      std::nullopt, "", " \t\r\n", "null", "{}", "{\"a\":[\"x\"]}", "5", "\"--x\"", "true",
      "[\"a\",null]", "[null]", "[1]", "[\"a\",[\"b\"]]", "[{}]", "[\"a\",]", "[\"a\"] /* x */",
      "[\"a\"", "[\"a\"] [", "[\"\xC3\"]", std::string(100000, '['), Strings(101),
      "[\"--datei=a\\u0000b\"]", "[\"a\", \"\\u0000\"]",
  };
  for (const auto& inhalt : abgewiesen)
    EXPECT_FALSE(Starteranbindung::NeustartArgumente(inhalt)) << inhalt.value_or("(nichts)").substr(0, 60);
}

TEST(Starteranbindung, LaengeInUtf16Einheiten) {
  // "ä" is one unit (two bytes): at the limit although the bytes are beyond it.
  const std::string grenze = Auffuellen(Starteranbindung::HoechsteLaenge, "\xC3\xA4", 1);
  ASSERT_GT(grenze.size(), Starteranbindung::HoechsteLaenge);
  EXPECT_TRUE(Starteranbindung::NeustartArgumente(grenze));
  EXPECT_FALSE(Starteranbindung::NeustartArgumente(grenze + " "));
  // An emoji is two units (one code point): beyond the limit although the code points are not.
  const std::string emojis = Auffuellen(Starteranbindung::HoechsteLaenge + 2, "\xF0\x9F\x98\x80", 2);
  EXPECT_FALSE(Starteranbindung::NeustartArgumente(emojis));
}

}  // namespace
}  // namespace velmar::anbindung
