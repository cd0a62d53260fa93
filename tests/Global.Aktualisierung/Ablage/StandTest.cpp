/*
 * Pins how the store's state is read from JSON and written back. Reading is tolerant in a few
 * listed ways, and text outside them yields the one shared empty state instead of an error or a
 * partly filled one. Writing is compared byte for byte, and a round trip ties the two directions
 * together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Plattform/Zeitpunkt.h"
#include "Testhilfe/Zeilen.h"

namespace velmar::aktualisierung {
namespace {

Zeitpunkt Zeit(std::string_view iso) { return Zeitpunkt::AusIso(iso).value(); }

// Builds a state nested to the given depth: 64 gives the object plus 63 arrays inside each other.
// The depth must be at least 2, since 1 leaves "x" without a value and 0 wraps the unsigned
// subtraction.
std::string Verschachtelt(std::size_t ebenen) {
  // The state object is the first level; the ignored property adds the rest.
  return R"({"aktiv":"1.0.0.0","x":)" + std::string(ebenen - 1, '[') + std::string(ebenen - 1, ']') + "}";
}

TEST(Stand, LeerIstEinGeteilterWert) {
  // Compares the pointers, so both calls must hand out the same object; the next check compares
  // the value.
  EXPECT_EQ(Stand::Leer(), Stand::Leer());
  EXPECT_EQ(*Stand::Leer(), Stand{});
  EXPECT_TRUE(Stand::Leer()->Gesperrt.empty());
}

TEST(Stand, LiestNachDenSatzregeln) {
  struct Fall {
    std::string json;
    Stand erwartet;
  };
  // Two cases below expect this probe. 10:15:30+01:00 and 09:15:30Z are the same instant and
  // equality ignores the offset, so both match; the count may come as the number 2 or the text
  // "2".
  const Probe probe{"2.0.0.0", Zeit("2025-03-01T10:15:30+01:00"), 2};
  const std::vector<Fall> faelle = {
      {R"({"aktiv":"1.0.0.0","gesperrt":null})", {.Aktiv = "1.0.0.0"}},
      {R"({"Aktiv":"1.0.0.0","VORHER":"0.9.0.0"})", {.Aktiv = "1.0.0.0", .Vorher = "0.9.0.0"}},
      {R"({"probe":{"fassung":"2.0.0.0","seit":"2025-03-01T10:15:30+01:00","abstuerze":"2"}})",
       {.Probe = probe}},
      {R"({"probe":{"Fassung":"2.0.0.0","Seit":"2025-03-01T09:15:30Z","Abstuerze":2},"frei":{"a":[1]}})",
       {.Probe = probe}},
      {"\xEF\xBB\xBF{\"gesperrt\":[\"2.0.0.0\",\"waechter:ab\"]}", {.Gesperrt = {"2.0.0.0", "waechter:ab"}}},
      // A null entry marks nothing; the other blocks are kept.
      {R"({"gesperrt":[null,"2.0.0.0"]})", {.Gesperrt = {"2.0.0.0"}}},
      {Verschachtelt(64), {.Aktiv = "1.0.0.0"}},
  };
  for (const Fall& fall : faelle) {
    const StandZeiger stand = Stand::AusJson(fall.json);
    ASSERT_TRUE(stand) << fall.json;
    EXPECT_EQ(*stand, fall.erwartet) << fall.json;
  }
}

TEST(Stand, UnlesbaresGibtDenLeerenStand) {
  // One bad part discards the whole state, even where a valid "aktiv" stands before it. 2147483648
  // is one more than a signed 32-bit number holds, 65 levels are one more than the deepest case
  // accepted above, and the 100000 open brackets must end in the empty state too.
  const std::vector<std::string> feindlich = {
      "",
      " \t\r\n",
      "\xEF\xBB\xBF",
      "null",
      "{}",
      "{",
      R"({"aktiv":"1.0.0.0")",
      R"({"aktiv":"1.0.0.0",})",
      R"({/* x */"aktiv":"1.0.0.0"})",
      R"({"aktiv":5})",
      R"({"aktiv":"1.0.0.0","vorher":["1"]})",
      R"({"aktiv":"1.0.0.0","gesperrt":"2.0.0.0"})",
      R"({"aktiv":"1.0.0.0","gesperrt":[1]})",
      R"({"aktiv":"1.0.0.0","probe":5})",
      R"({"aktiv":"1.0.0.0","probe":{"abstuerze":"zwei"}})",
      R"({"aktiv":"1.0.0.0","probe":{"abstuerze":2147483648}})",
      R"({"aktiv":"1.0.0.0","probe":{"abstuerze":1.5}})",
      R"({"aktiv":"1.0.0.0","probe":{"seit":"gestern"}})",
      R"({"aktiv":"1.0.0.0","probe":{"seit":7}})",
      "{\"aktiv\":\"1.0.\xC3\"}",
      R"(["1.0.0.0"])",
      "5",
      R"("1.0.0.0")",
      Verschachtelt(65),
      std::string(100000, '['),
  };
  for (const std::string& text : feindlich)
    EXPECT_EQ(Stand::AusJson(text), Stand::Leer()) << text.substr(0, 80);
}

TEST(Stand, SchreibtByteGenau) {
  const Stand voll{.Aktiv = "2.0.0.0",
                   .Probe = Probe{"2.0.0.0", Zeit("2025-03-01T10:15:30.1234567+01:00"), 1},
                   .Gesperrt = {"1.5.0.0", "x<&'\"\xC3\xA4\\"}};
  EXPECT_EQ(Stand::ZuJson(voll),
            test::MitZeilenende("{\n"
            "  \"aktiv\": \"2.0.0.0\",\n"
            "  \"vorher\": null,\n"
            "  \"probe\": {\n"
            "    \"fassung\": \"2.0.0.0\",\n"
            "    \"seit\": \"2025-03-01T10:15:30.1234567\\u002B01:00\",\n"
            "    \"abstuerze\": 1\n"
            "  },\n"
            "  \"gesperrt\": [\n"
            "    \"1.5.0.0\",\n"
            "    \"x\\u003C\\u0026\\u0027\\u0022\\u00E4\\\\\"\n"
            "  ]\n"
            "}"));
  // Unset values are written as null rather than left out, while an empty list stays [].
  EXPECT_EQ(Stand::ZuJson(Stand{}),
            test::MitZeilenende("{\n"
            "  \"aktiv\": null,\n"
            "  \"vorher\": null,\n"
            "  \"probe\": null,\n"
            "  \"gesperrt\": []\n"
            "}"));
}

TEST(Stand, UeberstehtSchreibenUndLesenMitVersatz) {
  // The offset is negative and not a whole hour: -05:30 is -(5 * 60 + 30) = -330 minutes.
  const Stand stand{.Aktiv = "2.0.0.0",
                    .Vorher = "1.0.0.0",
                    .Probe = Probe{"2.0.0.0", Zeit("2025-03-01T10:15:30.5-05:30"), 2},
                    .Gesperrt = {"waechter:\xF0\x9F\x98\x80", "0.1.0.0"}};
  const StandZeiger gelesen = Stand::AusJson(Stand::ZuJson(stand));
  EXPECT_EQ(*gelesen, stand);
  EXPECT_EQ(gelesen->Probe->Seit.OffsetMinuten(), -330);  // equality alone ignores the offset
}

}  // namespace
}  // namespace velmar::aktualisierung
