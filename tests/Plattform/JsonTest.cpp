/*
 * Feeds literal JSON texts to the strict reader, the record reader and the two writers, and
 * compares values, error state and exact output bytes. Most tests get their input through Gelesen,
 * which records a failure if the strict reader refuses the text, so a Satzleser here works on a
 * value that was parsed first. The record tests then check two things separately: what a read
 * returns, and whether Fehlerhaft is set afterwards. The writer tests close the circle by reading
 * the written text back.
 */
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Plattform/Fehler.h"
#include "Plattform/Json.h"
#include "Plattform/System.h"

namespace velmar::json {
namespace {

// The expected text with the platform's line break.
std::string Zeilen(std::string text) {
  // Only Windows needs the change: there "{\n}" becomes "{\r\n}", elsewhere the text comes back
  // untouched.
  if (!system::AufWindows) return text;
  std::string mit;
  for (char c : text) {
    if (c == '\n') mit += '\r';
    mit += c;
  }
  return mit;
}

// A refused text is recorded with EXPECT, because the fatal ASSERT macros cannot be used in a
// function that returns a value. The caller then carries on with a null value.
bj::value Gelesen(std::string_view text) {
  Dokument d = LiesStreng(text);
  EXPECT_TRUE(d.wert) << text << ": " << d.fehler;
  return d.wert ? *d.wert : bj::value();
}

// --- The strict reader -------------------------------------------------------

TEST(LiesStreng, WeistFeindlicheEingabenMitMeldungAb) {
  // Closed brackets one level beyond the default limit of 64, and a long run of openers on which a
  // reader that recurses without a limit could exhaust its stack. Both are named locals because
  // the list below holds only views into them.
  const std::string tief65 = std::string(65, '[') + std::string(65, ']');
  const std::string sehrTief = std::string(200000, '[');
  for (std::string_view text : std::initializer_list<std::string_view>{
           "", "   ", "nul", "1 2", "{\"a\":1}x", "'a'", "01", "+1", ".5", "NaN", "Infinity",
           // comments and trailing commas
           "/*x*/1", "[1]//x", "[1,\n// x\n2]", "[1,]", "{\"a\":1,}",
           // invalid UTF-8: a stray byte, an overlong form, an encoded surrogate, a cut sequence
           "\"\xff\"", "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\xe2\x82\"", "{\"\xfe\":1}",
           // lone surrogate escapes
           "\"\\uD800\"", "\"\\uDC00\"", "\"\\uD800x\"",
           // a byte-order mark is not JSON
           "\xef\xbb\xbf{}",
           // beyond the range of a double
           "1e400", "[-1e400]", "{\"a\":{\"b\":[1e999]}}",
           // too deep
           std::string_view(tief65), std::string_view(sehrTief)}) {
    // A refusal has two halves: no value and a non-empty message. The excerpt of 40 characters
    // keeps the huge input out of the test log, and substr from 0 is valid on the empty input too.
    Dokument d = LiesStreng(text);
    EXPECT_FALSE(d.wert) << text.substr(0, 40);
    EXPECT_FALSE(d.fehler.empty()) << text.substr(0, 40);
  }
}

// Without a second argument 64 levels pass and 65 fail. With a limit of 3, {"a":{"b":[1]}} just
// fits, as object, object and array make three levels; one more array makes four. A bare number
// opens no level, so it passes even with limit 0.
TEST(LiesStreng, TiefeZaehltVerschachtelteEbenen) {
  const auto verschachtelt = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(LiesStreng(verschachtelt(64)).wert);
  EXPECT_FALSE(LiesStreng(verschachtelt(65)).wert);
  EXPECT_TRUE(LiesStreng(R"({"a":{"b":[1]}})", 3).wert);
  EXPECT_FALSE(LiesStreng(R"({"a":{"b":[[1]]}})", 3).wert);
  EXPECT_TRUE(LiesStreng("5", 0).wert);
}

TEST(LiesStreng, MeldungNenntDieStelle) {
  // Lines and columns count from one: the x stands on the third line behind one blank, hence
  // column 2.
  Dokument d = LiesStreng("[1,\n 2,\n x]");
  EXPECT_NE(d.fehler.find("Zeile 3, Spalte 2"), std::string::npos) << d.fehler;
}

TEST(LiesStreng, GanzzahlenBleibenVonBruechenUnterscheidbar) {
  struct Fall {
    const char* text;
    bj::kind art;
  };
  // The kind follows spelling first, then size. A fraction or exponent gives a double even for a
  // whole value such as 1e0. Plain digits give int64 where they fit, uint64 up to
  // 18446744073709551615, and a double beyond that or below the int64 minimum. 1e-400 is too small
  // for a double but is still accepted, unlike 1e400 above.
  for (const Fall& f : {Fall{"1", bj::kind::int64}, Fall{"-0", bj::kind::int64},
                        Fall{"9223372036854775807", bj::kind::int64},
                        Fall{"-9223372036854775808", bj::kind::int64},
                        Fall{"18446744073709551615", bj::kind::uint64}, Fall{"1.0", bj::kind::double_},
                        Fall{"1e0", bj::kind::double_}, Fall{"1E+2", bj::kind::double_},
                        Fall{"18446744073709551616", bj::kind::double_},
                        Fall{"-9223372036854775809", bj::kind::double_}, Fall{"1e-400", bj::kind::double_}}) {
    EXPECT_EQ(Gelesen(f.text).kind(), f.art) << f.text;
  }
}

TEST(LiesStreng, LetzterDoppelterNameGewinnt) {
  bj::value w = Gelesen(R"({"a":1,"b":2,"a":3,"A":4})");
  const bj::object& o = w.get_object();
  // Three names remain, a, b and A: the second "a" replaces the value 1 with 3 instead of adding
  // an entry.
  EXPECT_EQ(o.size(), 3u);
  EXPECT_EQ(o.at("a"), 3);
  EXPECT_EQ(o.at("A"), 4);  // the reader itself compares names exactly
}

// --- Reading records ---------------------------------------------------------

// A reader over the record {"wert": <json>}, or over {} when json is null.
struct Satz {
  // Must stay declared before leser: members are initialised in declaration order, and leser is
  // built from wert.
  bj::value wert;
  Satzleser leser;
  // The text is pasted in as it stands, so a string case brings its own quotes: "\"2\"" yields
  // {"wert":"2"}, while "2" yields the number.
  explicit Satz(const char* json)
      : wert(Gelesen(json ? std::string("{\"wert\":") + json + "}" : std::string("{}"))), leser(wert) {}
};

TEST(Satzleser, NamenOhneFallUndDerLetzteTrifft) {
  // "Aktiv" and "AKTIV" are distinct names to the strict reader, so both survive parsing; it is
  // the record reader that treats them as one and takes the later. The unknown entry and the
  // missing name must not count as errors.
  bj::value w = Gelesen(R"({"Aktiv":"1","unbekannt":[1,{}],"AKTIV":"2","ſha256":"x","vorher":"v"})");
  Satzleser s(w);
  EXPECT_EQ(s.Text("aktiv"), "2");
  EXPECT_EQ(s.Text("sha256"), "x");  // Unicode case mapping, not ASCII only
  EXPECT_EQ(s.Text("Vorher"), "v");
  EXPECT_EQ(s.Wert("fehlt"), nullptr);
  EXPECT_FALSE(s.Fehlerhaft());
}

TEST(Satzleser, GanzzahlenAuchAusTexten) {
  struct Fall {
    const char* json;  // nullptr: the property is missing
    bool gut;
    std::int64_t zahl;
  };
  // A text counts as a number only in the form of a plain JSON integer: no blanks, plus sign,
  // leading zero, fraction or exponent. Null and a missing property read as 0 without an error.
  const Fall int32Faelle[] = {
      {"2", true, 2}, {"\"2\"", true, 2}, {"\"-0\"", true, 0}, {"null", true, 0}, {nullptr, true, 0},
      {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483648LL},
      {"\"-2147483648\"", true, -2147483648LL}, {"2147483648", false, 0}, {"\"2147483648\"", false, 0},
      {"3.0", false, 0}, {"\"3.0\"", false, 0}, {"1e0", false, 0}, {"\"1e0\"", false, 0},
      {"\" 3\"", false, 0}, {"\"3 \"", false, 0}, {"\"+3\"", false, 0}, {"\"03\"", false, 0},
      {"\"\"", false, 0}, {"\"-\"", false, 0}, {"\"0x1\"", false, 0}, {"true", false, 0},
      {"[1]", false, 0}, {"{}", false, 0}};
  for (const Fall& f : int32Faelle) {
    Satz s(f.json);
    // A bad value also reads as 0, so only Fehlerhaft tells it from a real 0. Each case builds its
    // own reader, which keeps one failure from marking the next case.
    EXPECT_EQ(s.leser.Int32("wert"), f.zahl) << (f.json ? f.json : "fehlt");
    EXPECT_EQ(s.leser.Fehlerhaft(), !f.gut) << (f.json ? f.json : "fehlt");
  }
  // 2147483648, refused as Int32 above, passes here. The numbers past the int64 maximum arrive
  // from the parser as uint64 or double and have to be refused, not wrapped or rounded.
  const Fall int64Faelle[] = {
      {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
      {"\"-9223372036854775808\"", true, std::numeric_limits<std::int64_t>::min()},
      {"2147483648", true, 2147483648LL},
      {"9223372036854775808", false, 0}, {"\"9223372036854775808\"", false, 0},
      {"18446744073709551616", false, 0}, {"\"99999999999999999999999\"", false, 0}};
  for (const Fall& f : int64Faelle) {
    Satz s(f.json);
    EXPECT_EQ(s.leser.Int64("wert"), f.zahl) << f.json;
    EXPECT_EQ(s.leser.Fehlerhaft(), !f.gut) << f.json;
  }
}

TEST(Satzleser, TexteFlagsZeitenUndListen) {
  struct Fall {
    const char* json;
    bool gut;
  };
  // Runs one read per case and looks only at the error state; the values returned are checked
  // further down.
  const auto pruefe = [](const char* was, auto lies, std::initializer_list<Fall> faelle) {
    for (const Fall& f : faelle) {
      Satz s(f.json);
      lies(s.leser);
      EXPECT_EQ(s.leser.Fehlerhaft(), !f.gut) << was << " " << (f.json ? f.json : "fehlt");
    }
  };
  pruefe("Text", [](Satzleser& l) { l.Text("wert"); },
         {{"\"x\"", true}, {"null", true}, {nullptr, true}, {"5", false}, {"true", false}, {"{}", false},
          {"[\"x\"]", false}});
  pruefe("Flag", [](Satzleser& l) { l.Flag("wert"); },
         {{"true", true}, {"null", true}, {nullptr, true}, {"\"true\"", false}, {"1", false}});
  // An empty text is an error for a time, while null and a missing property are not.
  pruefe("Zeit", [](Satzleser& l) { l.Zeit("wert"); },
         {{"\"2025-03-01T10:15:30.1234567+01:00\"", true}, {"null", true}, {nullptr, true},
          {"\"gestern\"", false}, {"\"\"", false}, {"20250301", false}});
  // Null is allowed as an element, but a single element of another type makes the whole list an
  // error.
  pruefe("Texte", [](Satzleser& l) { l.Texte("wert"); },
         {{"[\"a\",null]", true}, {"[]", true}, {"null", true}, {nullptr, true}, {"\"a\"", false},
          {"[\"a\",1]", false}, {"[[\"a\"]]", false}});

  EXPECT_EQ(Satz("\"x\"").leser.Text("wert"), "x");
  EXPECT_EQ(Satz(nullptr).leser.Text("wert"), std::nullopt);
  EXPECT_TRUE(Satz("true").leser.Flag("wert"));
  EXPECT_FALSE(Satz(nullptr).leser.Flag("wert"));
  using Liste = std::vector<std::optional<std::string>>;
  // The inner parentheses keep the comma between the braces from splitting the macro's arguments.
  // An empty list and a null stay distinguishable: the first gives an empty vector, the second
  // nullopt.
  EXPECT_EQ(Satz("[\"a\",null]").leser.Texte("wert"), (Liste{"a", std::nullopt}));
  EXPECT_EQ(Satz("[]").leser.Texte("wert"), Liste{});
  EXPECT_EQ(Satz("null").leser.Texte("wert"), std::nullopt);
}

TEST(Satzleser, ZeitUeberstehtSchreibenUndLesen) {
  // Seven fractional digits and an offset other than zero show whether writing drops precision or
  // shifts to UTC; +01:00 has to come back as 60 minutes.
  std::optional<Zeitpunkt> zeit = Zeitpunkt::AusIso("2025-03-01T10:15:30.1234567+01:00");
  ASSERT_TRUE(zeit);
  bj::value w = Gelesen(Schreibe(bj::object{{"seit", ZeitWert(*zeit)}}));
  Satzleser s(w);
  std::optional<Zeitpunkt> gelesen = s.Zeit("Seit");
  ASSERT_TRUE(gelesen);
  EXPECT_EQ(*gelesen, *zeit);
  EXPECT_EQ(gelesen->OffsetMinuten(), 60);
}

TEST(Satzleser, KeinObjektScheitertSofort) {
  for (const char* text : {"null", "[]", "\"a\"", "1"}) {
    bj::value w = Gelesen(text);
    Satzleser s(w);
    // The error stands right after construction, before any read, and later lookups still answer
    // with nothing.
    EXPECT_TRUE(s.Fehlerhaft()) << text;
    EXPECT_EQ(s.Wert("a"), nullptr);
    EXPECT_EQ(s.Text("a"), std::nullopt);
  }
}

// --- Writing records ---------------------------------------------------------

TEST(Schreibe, SatzByteGenau) {
  bj::value satz = Gelesen(R"({
    "aktiv": "1.2.3.4",
    "vorher": null,
    "probe": {"fassung": "2.0.0.0", "abstuerze": -3, "ok": true, "nein": false},
    "gesperrt": ["a", null, [], {}],
    "leer": [],
    "nichts": {},
    "gross": 18446744073709551615,
    "bruch": 0.1,
    "nam<e>": "\"q\" & 'a' + <b> `c` \\ / \b\f\n\r\t \u0001\u001f\u007f é€😀"
  })");
  const std::string erwartet = Zeilen(
      "{\n"
      "  \"aktiv\": \"1.2.3.4\",\n"
      "  \"vorher\": null,\n"
      "  \"probe\": {\n"
      "    \"fassung\": \"2.0.0.0\",\n"
      "    \"abstuerze\": -3,\n"
      "    \"ok\": true,\n"
      "    \"nein\": false\n"
      "  },\n"
      "  \"gesperrt\": [\n"
      "    \"a\",\n"
      "    null,\n"
      "    [],\n"
      "    {}\n"
      "  ],\n"
      "  \"leer\": [],\n"
      "  \"nichts\": {},\n"
      "  \"gross\": 18446744073709551615,\n"
      "  \"bruch\": 0.1,\n"
      "  \"nam\\u003Ce\\u003E\": \"\\u0022q\\u0022 \\u0026 \\u0027a\\u0027 \\u002B "
      "\\u003Cb\\u003E \\u0060c\\u0060 \\\\ / \\b\\f\\n\\r\\t \\u0001\\u001F\\u007F "
      "\\u00E9\\u20AC\\uD83D\\uDE00\"\n"
      "}");
  const std::string geschrieben = Schreibe(satz);
  EXPECT_EQ(geschrieben, erwartet);
  // Holds with Windows line breaks too, since a carriage return is white space in JSON.
  EXPECT_EQ(Gelesen(geschrieben), satz);  // and it reads back as the same value
}

TEST(Schreibe, UngueltigesUtf8WirdErsatzzeichen) {
  struct Fall {
    std::string text;
    const char* erwartet;
  };
  // In these cases each invalid byte yields its own replacement character, so the cut sequence E2
  // 82 gives two. "a\xff" is split from "b" because the hex escape would otherwise swallow the b,
  // and the NUL case needs an explicit length. The last case is U+10FFFF, the highest code point,
  // which is valid.
  for (const Fall& f : {Fall{"a\xff" "b", R"("a\uFFFDb")"}, Fall{"\xe2\x82", R"("\uFFFD\uFFFD")"},
                        Fall{"\xed\xa0\x80", R"("\uFFFD\uFFFD\uFFFD")"},
                        Fall{"\xc0\xaf", R"("\uFFFD\uFFFD")"},
                        Fall{"\xf4\x90\x80\x80", R"("\uFFFD\uFFFD\uFFFD\uFFFD")"},
                        Fall{std::string("\0x", 2), R"("\u0000x")"},
                        Fall{"\xf4\x8f\xbf\xbf", R"("\uDBFF\uDFFF")"}})
    EXPECT_EQ(Schreibe(bj::value(bj::string_view(f.text))), f.erwartet);
}

TEST(Schreibe, ZahlenUndEinzelwerte) {
  EXPECT_EQ(Schreibe(bj::array{}), "[]");
  EXPECT_EQ(Schreibe(bj::object{}), "{}");
  EXPECT_EQ(Schreibe(nullptr), "null");
  EXPECT_EQ(Schreibe(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
  // Includes the smallest and the largest finite double; each must survive the text unchanged.
  // to_number also accepts a value that reads back as an integer kind.
  for (double d : {0.1, 1e300, 5e-324, -2.5, 123456789.125, 1.7976931348623157e308}) {
    bj::value gelesen = Gelesen(Schreibe(d));
    EXPECT_EQ(gelesen.to_number<double>(), d) << Schreibe(d);
  }
  EXPECT_EQ(Schreibe(0.1), "0.1");
  try {
    // JSON has no spelling for infinity, so the writer has to throw, even for one nested in an
    // array. FAIL is reached only if it does not.
    Schreibe(bj::array{1, std::numeric_limits<double>::infinity()});
    FAIL();
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Argument);
  }
}

TEST(Kompakt, StandardJsonOhneZwischenraum) {
  // Unlike Schreibe, which escapes é above, Kompakt leaves ä as UTF-8.
  EXPECT_EQ(Kompakt(Gelesen("{ \"a\" : [ 1 , null ], \"b\" : \"ä\" }")), "{\"a\":[1,null],\"b\":\"ä\"}");
}

}  // namespace
}  // namespace velmar::json
