#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_set>

#include "Plattform/Text.h"

namespace velmar::text {
namespace {

int Vorzeichen(int n) { return (n > 0) - (n < 0); }

struct Paar {
  std::string_view a, b;
  int erwartet;
};

TEST(Text, Utf16LaengeZaehltSurrogatpaareDoppeltUndJedesFalscheByteEinmal) {
  struct Fall {
    std::string_view text;
    std::size_t laenge;
  } faelle[] = {
      {"", 0},
      {"Datei.txt", 9},
      {"Ä€", 2},
      {"\U0001F600", 2},  // one character, two code units
      {"a\U0001F600b\U00010000", 6},
      {"\xff", 1},
      {"\xe2\x82", 2},                           // cut-off sequence: two bad bytes
      {std::string_view("\xe2\x82\xac", 2), 2},  // the end of the view cuts "€" off
      {"\xc0\xaf", 2},                           // overlong "/"
      {"\xed\xa0\x80", 3},                       // encoded surrogate
      {"\xf4\x90\x80\x80", 4},                   // above U+10FFFF
      {"\x80\x80 x", 4},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(Utf16Laenge(f.text), f.laenge) << f.text;
    EXPECT_EQ(ZuUtf16(f.text).size(), f.laenge) << f.text;
  }
}

TEST(Text, Utf16UmwandlungUndGueltigkeit) {
  EXPECT_EQ(ZuUtf16("a\U0001F600"), (std::u16string{u'a', char16_t(0xD83D), char16_t(0xDE00)}));
  EXPECT_EQ(AusUtf16(ZuUtf16("Über\U0001F600")), "Über\U0001F600");
  EXPECT_EQ(AusUtf16(ZuUtf16(std::string("a\xff") + "b\xe2\x82")), std::string("a\uFFFD") + "b\uFFFD\uFFFD");
  // A lone surrogate has no UTF-8 form.
  EXPECT_EQ(AusUtf16(std::u16string{u'x', char16_t(0xD800)}), "x\uFFFD");
  EXPECT_EQ(AusUtf16(std::u16string{char16_t(0xDC00), char16_t(0xD800)}), "\uFFFD\uFFFD");

  for (std::string_view gut : {"", "abc", "Ä€\U0001F600", "\uFFFD", "\U0010FFFF"})
    EXPECT_TRUE(GueltigesUtf8(gut)) << gut;
  for (std::string_view schlecht :
       {"\xff", "a\x80", "\xe2\x82", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf0\x9f\x98"})
    EXPECT_FALSE(GueltigesUtf8(schlecht)) << schlecht;
}

TEST(Text, OrdinalNachUtf16CodeUnitsNichtNachUtf8Bytes) {
  const Paar faelle[] = {
      {"a", "b", -1},
      {"B", "a", -1},
      {"a", "a", 0},
      {"a", "ab", -1},
      {"", "a", -1},
      // U+FF61 is one unit above the high surrogates of U+10000; UTF-8 bytes say the opposite.
      {"\uFF61", "\U00010000", 1},
      {"x/\uE000", "x/\U0010FFFF", 1},
      {"\uD7FF", "\U00010000", -1},
      {"\U00010000", "\U0001F600", -1},
      // The first difference lies in a continuation byte.
      {"Ä", "Å", -1},
      {"x\U0001F600", "x\U0001F601", -1},
      // A stray byte is U+FFFD, above U+00E4 although its byte is smaller.
      {"\x80", "ä", 1},
      {"\xe2\x82"
       "a",
       "\xe2\x82"
       "b",
       -1},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(Vorzeichen(VergleicheOrdinal(f.a, f.b)), f.erwartet) << f.a << " / " << f.b;
    EXPECT_EQ(Vorzeichen(VergleicheOrdinal(f.b, f.a)), -f.erwartet) << f.b << " / " << f.a;
    EXPECT_EQ(OrdinalKleiner{}(f.a, f.b), f.erwartet < 0);
  }
}

TEST(Text, OhneFallMitEinfacherGrossschreibungJeCodeUnit) {
  const Paar gleich[] = {
      {"Datei.TXT", "datei.txt", 0},
      {"Ä", "ä", 0},
      {"ſ", "s", 0},  // long s upper-cases to S
      {"ı", "i", 0},  // dotless i upper-cases to I
      {"ı", "I", 0},
      {"ǅ", "ǆ", 0},  // title case and lower case share the upper case Ǆ
      {"ς", "σ", 0},
      {"STRAßE", "straße", 0},
      {"\xff", "\uFFFD", 0},
  };
  const Paar ungleich[] = {
      {"ß", "ss", 0},     {"ß", "SS", 0},
      {"\u212A", "k", 0},                                   // Kelvin sign is already upper case
      {"İ", "i", 0},      {"\U00010400", "\U00010428", 0},  // surrogate units map to themselves
      {"a", "aa", 0},     {"ä", "ö", 0},
  };
  for (const auto& f : gleich) {
    EXPECT_TRUE(GleichOhneFall(f.a, f.b)) << f.a << " / " << f.b;
    EXPECT_EQ(VergleicheOhneFall(f.a, f.b), 0) << f.a << " / " << f.b;
    EXPECT_EQ(HashOhneFall(f.a), HashOhneFall(f.b)) << f.a << " / " << f.b;
    EXPECT_TRUE(BeginntMitOhneFall(f.a, f.b)) << f.a << " / " << f.b;
  }
  for (const auto& f : ungleich) {
    EXPECT_FALSE(GleichOhneFall(f.a, f.b)) << f.a << " / " << f.b;
    const int v = VergleicheOhneFall(f.a, f.b);
    EXPECT_NE(v, 0) << f.a << " / " << f.b;
    EXPECT_EQ(Vorzeichen(VergleicheOhneFall(f.b, f.a)), -Vorzeichen(v)) << f.a << " / " << f.b;
  }
}

// Long ASCII runs are compared and hashed eight bytes at a time; the result must
// not depend on where a difference or a non-ASCII character falls.
TEST(Text, ErgebnisUnabhaengigVonDerLageImText) {
  const std::string schwanz = "/Verzeichnis.Datei-2025_x";
  for (std::size_t k = 0; k < 20; ++k) {
    const std::string vorne(k, 'v'), VORNE(k, 'V');
    const std::string klein = vorne + "ı" + schwanz, gross = VORNE + "I" + Gross(schwanz);
    EXPECT_TRUE(GleichOhneFall(klein, gross)) << k;
    EXPECT_EQ(HashOhneFall(klein), HashOhneFall(gross)) << k;
    EXPECT_FALSE(GleichOhneFall(klein, VORNE + "J" + schwanz)) << k;
    for (const char* paar : {"{[", "~^", "`@", "\x7f_"}) {  // 0x20 apart, but no letters
      EXPECT_FALSE(GleichOhneFall(vorne + paar[0] + schwanz, vorne + paar[1] + schwanz)) << k << paar;
    }
    EXPECT_LT(VergleicheOhneFall(vorne + "a" + schwanz, VORNE + "_" + schwanz), 0) << k;
    EXPECT_GT(VergleicheOrdinal(vorne + "a" + schwanz, vorne + "_" + schwanz), 0) << k;
    EXPECT_GT(VergleicheOrdinal(vorne + "\uFF61" + schwanz, vorne + "\U00010000" + schwanz), 0) << k;
    EXPECT_LT(VergleicheOrdinal(vorne + schwanz, vorne + schwanz + "x"), 0) << k;
    EXPECT_EQ(Utf16Laenge(vorne + "\U00010000" + schwanz), k + 2 + schwanz.size()) << k;
  }
}

TEST(Text, VergleicheOhneFallOrdnetNachGrossbuchstaben) {
  const Paar faelle[] = {
      {"a", "B", -1},          {"_", "a", 1},  // "_" lies between the upper- and the lower-case letters
      {"datei", "DATEI2", -1}, {"\uFF61", "\U00010000", 1},
      {"ä", "Ö", -1},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(Vorzeichen(VergleicheOhneFall(f.a, f.b)), f.erwartet) << f.a << " / " << f.b;
}

TEST(Text, BeginntMitOhneFall) {
  EXPECT_TRUE(BeginntMitOhneFall("Ordner/Datei.TXT", "ORDNER/"));
  EXPECT_TRUE(BeginntMitOhneFall("ıx", "I"));
  EXPECT_TRUE(BeginntMitOhneFall("x", ""));
  EXPECT_FALSE(BeginntMitOhneFall("ab", "abc"));
  EXPECT_FALSE(BeginntMitOhneFall("straße", "STRASS"));
}

TEST(Text, MengeOhneFallFindetPfadeInAndererSchreibung) {
  std::unordered_set<std::string, OhneFallHash, OhneFallGleich> menge;
  for (int i = 0; i < 1000; ++i) menge.insert("Ordner/Ä" + std::to_string(i) + ".dll");
  EXPECT_EQ(menge.size(), 1000u);
  EXPECT_FALSE(menge.insert("ordner/ä17.DLL").second);
  EXPECT_EQ(menge.count("ORDNER/Ä999.DLL"), 1u);
  EXPECT_EQ(menge.count("Ordner/Ä1000.dll"), 0u);
}

TEST(Text, KleinUndGrossMitVollerInvarianterAbbildung) {
  EXPECT_EQ(Klein("Über Werk & Co. KG"), "über werk & co. kg");
  EXPECT_EQ(Klein("ABC-xyz"), "abc-xyz");
  EXPECT_EQ(Gross("straße"), "STRASSE");
  EXPECT_EQ(Gross("ǆ ı ſ"), "Ǆ I S");
  EXPECT_EQ(Klein("İ"), "i\u0307");  // root locale, not Turkish
  EXPECT_EQ(Klein("ΟΔΟΣ"), "οδος");
  EXPECT_EQ(Klein("\U00010400"), "\U00010428");  // the full mapping does see pairs
  EXPECT_EQ(Klein("A\xff"), "a\uFFFD");
  EXPECT_EQ(Gross(std::string(1000, 'a') + "ß"), std::string(1000, 'A') + "SS");
  // Each "ΐ" becomes three units: the result outgrows any guess near the input's size.
  std::string viele, erwartet;
  for (int i = 0; i < 20; ++i) {
    viele += "ΐ";
    erwartet += "\u0399\u0308\u0301";
  }
  EXPECT_EQ(Gross(viele), erwartet);
}

TEST(Text, GrossesSigmaWirdAmWortendeZumEndSigma) {
  // A cased letter before, none after; case-ignorable marks and apostrophes are skipped.
  const struct {
    const char* gross;
    const char* klein;
  } faelle[] = {
      {"Σ", "σ"},
      {"ΣΑ", "σα"},
      {"ΑΣ", "ας"},
      {"ΑΣ ΒΣ.", "ας βς."},
      {"ΑΣΑ", "ασα"},
      {"Α\u0301Σ", "α\u0301ς"},
      {"ΑΣ\u0301", "ας\u0301"},
      {"ΑΣ'Α", "ασ'α"},
      {"1Σ", "1σ"},
      {"Α\U0001D400Σ", "α\U0001D400ς"},  // cased letters above U+FFFF count too
      {"ΑΣ\U0001D400", "ασ\U0001D400"},
  };
  for (const auto& f : faelle) EXPECT_EQ(Klein(f.gross), f.klein) << f.gross;
}

TEST(Text, AsciiHelferLassenAnderesUnveraendert) {
  EXPECT_EQ(AsciiKlein("VELMAR:Ä"), "velmar:Ä");
  EXPECT_TRUE(GleichOhneAsciiFall("HTTPS", "https"));
  EXPECT_FALSE(GleichOhneAsciiFall("Ä", "ä"));
  EXPECT_FALSE(GleichOhneAsciiFall("ı", "i"));
}

TEST(Text, LeerraumNachUnicodeWhiteSpace) {
  for (char32_t ja : {U' ', U'\t', U'\n', U'\v', U'\f', U'\r', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                      U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
    EXPECT_TRUE(IstLeerraum(ja)) << static_cast<unsigned>(ja);
  for (char32_t nein :
       {U'a', U'\0', U'\u001C', U'\u200B', U'\u180E', U'\uFEFF', U'\uFFFD', char32_t(0x110000)})
    EXPECT_FALSE(IstLeerraum(nein)) << static_cast<unsigned>(nein);

  EXPECT_TRUE(IstNurLeerraum(""));
  EXPECT_TRUE(IstNurLeerraum(" \t\r\n\u3000\u00A0"));
  EXPECT_FALSE(IstNurLeerraum(" x "));
  EXPECT_FALSE(IstNurLeerraum(" \xe3\x80"));  // U+3000 cut off
}

TEST(Text, TrimmeEntferntLeerraumAnBeidenEnden) {
  struct Fall {
    std::string_view text, erwartet;
  } faelle[] = {
      {"  a b  ", "a b"},
      {"\u00A0\u3000x\u2029", "x"},
      {"", ""},
      {" \t\u3000 ", ""},
      {"a\u3000", "a"},
      {"x\u200B", "x\u200B"},
      {" \xff ", "\xff"},
      {"\xe3\x80", "\xe3\x80"},  // cut-off U+3000 is two stray bytes
      {"a\x80\x80\x80\x80 ", "a\x80\x80\x80\x80"},
      {"\x80\x80\x80\xe3\x80\x80", "\x80\x80\x80"},
      {"\xc3\xa4\x80 ", "\xc3\xa4\x80"},
      {"x \x80", "x \x80"},  // a stray byte after white space stays, and so does the space
      {"a\u3000\x80", "a\u3000\x80"},
  };
  for (const auto& f : faelle) EXPECT_EQ(Trimme(f.text), f.erwartet) << f.text;
}

}  // namespace
}  // namespace velmar::text
