/*
 * Feeds hand-written BER and DER bytes to Asn1Leser and pins down what it accepts, what it returns
 * and how it fails. Hex turns readable byte lists into strings, and a reader is built over them
 * with one of the two rule sets. Typed reads such as KleineGanzzahl, Oid or UtcZeit take the next
 * element or return nothing, while Betrete, Sequenz and Inneres give a further reader for an
 * element's content. Several tests run a table through one read, where an empty optional or a
 * false flag stands for a refusal.
 */
#include "Global.Pakete/Asn1.h"

#include <gtest/gtest.h>

#include "Testhilfe/Hex.h"

namespace velmar::pakete {
namespace {

std::string Hex(std::string_view hex) { return test::AusHex(hex); }

// `n` constructed elements inside each other: indefinite (BER) or definite lengths.
std::string Verschachtelt(int n, bool unbestimmt) {
  std::string innen = Hex("05 00");
  // The definite form writes the length as one byte, which works only up to 127. The outermost
  // length is 2n, so from 64 levels on it would read as a long-form marker and the bytes would no
  // longer be valid.
  for (int i = 0; i < n; ++i)
    innen = unbestimmt ? Hex("30 80") + innen + Hex("00 00") : Hex("30") + static_cast<char>(innen.size()) + innen;
  return innen;
}

TEST(Asn1Leser, UnlesbareKoepfeScheitern) {
  struct Fall {
    const char* name;
    const char* hex;
    Asn1Regeln regeln;
  };
  // The DER rows need the strict rules to be refused or are broken under both; the BER rows must
  // fail even under the lax ones. In "Kind zu lang" the inner string claims five bytes where only
  // three follow. "Tagnummer ueber 2^28" has five digits of seven bits each, more than the 28 bits
  // allowed.
  const Fall faelle[] = {
      {"leer", "", Asn1Regeln::Der},
      {"nur Tag", "30", Asn1Regeln::Der},
      {"Inhalt abgeschnitten", "04 05 01 02", Asn1Regeln::Der},
      {"Laengenoktette abgeschnitten", "04 82 01", Asn1Regeln::Der},
      {"lange Form fuer kurze Laenge", "04 81 05 01 02 03 04 05", Asn1Regeln::Der},
      {"Laenge mit fuehrender Null", "04 82 00 05 01 02 03 04 05", Asn1Regeln::Der},
      {"unbestimmt unter DER", "30 80 05 00 00 00", Asn1Regeln::Der},
      {"unbestimmt und primitiv", "04 80 01 00 00", Asn1Regeln::Ber},
      {"riesige Laenge", "04 84 FF FF FF FF 00", Asn1Regeln::Ber},
      {"neun Laengenoktette", "04 89 00 00 00 00 00 00 00 00 01 00", Asn1Regeln::Ber},
      {"reservierte Laenge", "04 FF 00", Asn1Regeln::Ber},
      {"hohe Tagnummer mit Nullziffer", "1F 80 21 00", Asn1Regeln::Ber},
      {"hohe Form fuer kleine Tagnummer", "1F 05 00", Asn1Regeln::Ber},
      {"Tagnummer ueber 2^28", "1F FF FF FF FF 7F 00", Asn1Regeln::Ber},
      {"hohe Tagnummer abgeschnitten", "1F 81", Asn1Regeln::Ber},
      {"Ende-Kennung als Element", "00 00", Asn1Regeln::Ber},
      {"unbestimmt ohne Ende", "30 80 05 00", Asn1Regeln::Ber},
      {"unbestimmt, Kind zu lang", "30 80 04 05 01 00 00", Asn1Regeln::Ber},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const std::string daten = Hex(fall.hex);
    Asn1Leser leser(daten, fall.regeln);
    EXPECT_FALSE(leser.Lies());
    EXPECT_TRUE(leser.Gescheitert());
    // After a failure AmEnde stays false even when no byte is left, as in the row "leer". A caller
    // that finishes with AmEnde therefore cannot mistake broken input for input read to its end.
    EXPECT_FALSE(leser.AmEnde());
  }
}

TEST(Asn1Leser, LiestElementeUndHoheTagnummern) {
  // BF announces a constructed context tag in the high form, and its digits 87 68 give 7 * 128 +
  // 104 = 1000. The second element is [0] around the INTEGER 7.
  const std::string daten = Hex("BF 87 68 02 05 00 A0 03 02 01 07");
  Asn1Leser leser(daten, Asn1Regeln::Der);
  // Looking at the tag consumes nothing: the Lies below still returns all six bytes of the
  // element, tag included.
  auto tag = leser.NaechsterTag();
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->kennung, (Asn1Kennung{Asn1Klasse::Kontext, 1000}));
  EXPECT_TRUE(tag->zusammengesetzt);
  auto erstes = leser.Lies();
  ASSERT_TRUE(erstes);
  EXPECT_EQ(erstes->ganz.size(), 6u);
  EXPECT_EQ(erstes->inhalt, Hex("05 00"));

  auto zweites = leser.Betrete(Asn1Kennung::Kontext(0));
  ASSERT_TRUE(zweites);
  EXPECT_EQ(zweites->KleineGanzzahl(), 7);
  EXPECT_TRUE(zweites->AmEnde());
  // Betrete has moved the outer reader past the whole [0], so it is at its end as well.
  EXPECT_TRUE(leser.AmEnde());
}

TEST(Asn1Leser, FehlerBleibtBestehen) {
  const std::string daten = Hex("02 01 05 05 00");
  Asn1Leser leser(daten, Asn1Regeln::Der);
  EXPECT_FALSE(leser.Oid());  // an INTEGER is next
  EXPECT_TRUE(leser.Gescheitert());
  // A readable NULL would come after the INTEGER, yet each further call fails. HatMehr turns false
  // too, so a loop over it ends instead of spinning on the same bytes.
  EXPECT_FALSE(leser.Lies());
  EXPECT_FALSE(leser.NaechsterTag());
  EXPECT_FALSE(leser.HatMehr());
}

TEST(Asn1Leser, UnbestimmteLaengenNurUnterBer) {
  // SEQUENCE { [0] { OCTET STRING "ab" } , NULL } with indefinite lengths, then an INTEGER.
  const std::string daten = Hex("30 80 A0 80 04 02 61 62 00 00 05 00 00 00 02 01 01");
  Asn1Leser leser(daten, Asn1Regeln::Ber);
  auto aussen = leser.Lies();
  ASSERT_TRUE(aussen);
  EXPECT_TRUE(aussen->unbestimmt);
  // The 14 bytes include the two of the header and the two of the end marker; the content is the
  // 10 between them.
  EXPECT_EQ(aussen->ganz.size(), 14u);
  EXPECT_EQ(aussen->inhalt.size(), 10u);
  auto innen = leser.Inneres(*aussen);
  ASSERT_TRUE(innen);
  auto kontext = innen->Betrete(Asn1Kennung::Kontext(0));
  ASSERT_TRUE(kontext);
  EXPECT_EQ(kontext->Oktette(), "ab");
  // The end marker belongs to the frame and is not offered as an element, so the reader of the
  // content is at its end after the string.
  EXPECT_TRUE(kontext->AmEnde());
  EXPECT_TRUE(innen->Nichts());
  EXPECT_TRUE(innen->AmEnde());
  EXPECT_EQ(leser.KleineGanzzahl(), 1);

  // The same bytes fail under DER at the first header, because its length byte 80 is the
  // indefinite form.
  Asn1Leser der(daten, Asn1Regeln::Der);
  EXPECT_FALSE(der.Sequenz());
}

TEST(Asn1Leser, TiefeIstBegrenzt) {
  for (bool unbestimmt : {true, false}) {
    SCOPED_TRACE(unbestimmt);
    const auto regeln = unbestimmt ? Asn1Regeln::Ber : Asn1Regeln::Der;
    // Within the limit: every level can be entered.
    const std::string erlaubt = Verschachtelt(Asn1Leser::HoechsteTiefe, unbestimmt);
    std::optional<Asn1Leser> leser = Asn1Leser(erlaubt, regeln);
    // Each step replaces the reader by the one for its content, and the loop stops at the first
    // refusal, so an empty optional is never dereferenced.
    for (int i = 0; i < Asn1Leser::HoechsteTiefe && leser; ++i) leser = leser->Sequenz();
    ASSERT_TRUE(leser);
    EXPECT_TRUE(leser->Nichts());

    // One level more fails, however it is reached, and never overflows the stack.
    const std::string zuTief = Verschachtelt(Asn1Leser::HoechsteTiefe + 1, unbestimmt);
    leser = Asn1Leser(zuTief, regeln);
    // The <= makes one step more than the loop above, enough to reach the level that must be
    // refused. An earlier refusal passes as well.
    for (int i = 0; i <= Asn1Leser::HoechsteTiefe && leser; ++i) leser = leser->Sequenz();
    EXPECT_FALSE(leser);
  }
  // A single Lies has to look through the nested openings for the end of the outermost element,
  // without any Sequenz by the caller. No end marker follows, so false is due in any case; what
  // counts is that the call returns.
  std::string sehrTief;
  for (int i = 0; i < 100000; ++i) sehrTief += Hex("30 80");
  Asn1Leser leser(sehrTief, Asn1Regeln::Ber);
  EXPECT_FALSE(leser.Lies());
}

TEST(Asn1Leser, Ganzzahlen) {
  struct Fall {
    const char* hex;
    std::optional<std::int64_t> wert;
  };
  // Contents are two's complement: 00 80 needs its leading zero to mean 128, and FF 7F is -129. In
  // 00 7F the zero is superfluous, which is refused although the table is read under BER. The
  // nine-byte row is 2^63, one more than INT64_MAX.
  const Fall faelle[] = {
      {"02 01 00", 0},          {"02 01 7F", 127},         {"02 02 00 80", 128},
      {"02 01 FF", -1},         {"02 02 FF 7F", -129},     {"02 08 7F FF FF FF FF FF FF FF", INT64_MAX},
      {"02 00", std::nullopt},  {"02 02 00 7F", std::nullopt},  // not minimal
      {"02 02 FF 80", std::nullopt}, {"02 09 00 80 00 00 00 00 00 00 00", std::nullopt},  // too wide
      {"22 03 02 01 05", std::nullopt},                                                   // constructed
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.hex);
    const std::string daten = Hex(fall.hex);
    Asn1Leser leser(daten, Asn1Regeln::Ber);
    EXPECT_EQ(leser.KleineGanzzahl(), fall.wert);
  }
  // Wide serial numbers come out as their content bytes.
  const std::string seriell = Hex("02 11 00 9F 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F");
  Asn1Leser leser(seriell, Asn1Regeln::Der);
  // The content has 17 bytes, and its leading 00 is kept: substr(2) removes only tag and length.
  EXPECT_EQ(leser.Ganzzahl(), seriell.substr(2));
}

TEST(Asn1Leser, Objektkennungen) {
  struct Fall {
    const char* hex;
    std::optional<std::string> text;
  };
  // The first number holds two arcs: 2A is 42 = 1 * 40 + 2, hence "1.2". From 80 on the first arc
  // is 2 and the rest goes to the second, so 88 37 = 8 * 128 + 55 = 1079 gives "2.999".
  const Fall faelle[] = {
      {"06 09 2A 86 48 86 F7 0D 01 01 0B", "1.2.840.113549.1.1.11"},
      {"06 03 55 1D 1F", "2.5.29.31"},
      {"06 02 88 37", "2.999"},
      {"06 01 00", "0.0"},
      {"06 0B 81 80 80 80 80 80 80 80 80 80 00", std::nullopt},  // 2^64: above 64 bits
      {"06 00", std::nullopt},
      {"06 02 2A 86", std::nullopt},     // last digit continues
      {"06 03 2A 80 01", std::nullopt},  // leading zero digit
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.hex);
    const std::string daten = Hex(fall.hex);
    Asn1Leser leser(daten, Asn1Regeln::Der);
    EXPECT_EQ(leser.Oid(), fall.text);
  }
}

TEST(Asn1Leser, OktettUndBitfolgen) {
  // The segments are joined in order across nesting: "ab" from the first, "c" from a constructed
  // segment inside. DER refuses such split strings, as the next check shows.
  const std::string zusammengesetzt = Hex("24 80 04 02 61 62 24 03 04 01 63 00 00");
  EXPECT_EQ(Asn1Leser(zusammengesetzt, Asn1Regeln::Ber).Oktette(), "abc");
  EXPECT_FALSE(Asn1Leser(Hex("24 03 04 01 63"), Asn1Regeln::Der).Oktette());
  EXPECT_FALSE(Asn1Leser(Hex("24 03 02 01 63"), Asn1Regeln::Ber).Oktette());  // a segment of another type

  struct Fall {
    const char* hex;
    Asn1Regeln regeln;
    bool gut;
  };
  // The first content byte counts the unused bits of the last byte. With 07 only the top bit of
  // the last byte is used, so 81 has an unused bit set, which DER refuses and BER lets pass. A
  // count needs a byte to refer to and may not exceed 7.
  const Fall bits[] = {
      {"03 01 00", Asn1Regeln::Der, true},    {"03 03 00 AB CD", Asn1Regeln::Der, true},
      {"03 02 07 80", Asn1Regeln::Der, true}, {"03 02 07 81", Asn1Regeln::Der, false},
      {"03 02 07 81", Asn1Regeln::Ber, true}, {"03 01 01", Asn1Regeln::Ber, false},
      {"03 02 08 00", Asn1Regeln::Ber, false}, {"03 00", Asn1Regeln::Ber, false},
  };
  for (const auto& fall : bits) {
    SCOPED_TRACE(fall.hex);
    const std::string daten = Hex(fall.hex);
    auto gelesen = Asn1Leser(daten, fall.regeln).Bitfolge();
    EXPECT_EQ(gelesen.has_value(), fall.gut);
    if (gelesen) {
      // Tag, length and count are skipped. Unused bits that are set come back unchanged, as 81
      // does under BER.
      EXPECT_EQ(gelesen->bytes, daten.substr(3));
    }
  }
}

TEST(Asn1Leser, WahrheitswerteUndTexte) {
  EXPECT_EQ(Asn1Leser(Hex("01 01 FF"), Asn1Regeln::Der).Wahrheitswert(), true);
  EXPECT_EQ(Asn1Leser(Hex("01 01 00"), Asn1Regeln::Der).Wahrheitswert(), false);
  // DER knows only FF for true, while BER takes any non-zero byte.
  EXPECT_FALSE(Asn1Leser(Hex("01 01 01"), Asn1Regeln::Der).Wahrheitswert());
  EXPECT_EQ(Asn1Leser(Hex("01 01 01"), Asn1Regeln::Ber).Wahrheitswert(), true);
  EXPECT_FALSE(Asn1Leser(Hex("01 02 FF FF"), Asn1Regeln::Ber).Wahrheitswert());

  // The byte 86 is the context tag 6 in place of the string's own, so the caller has to name the
  // tag it expects. Bytes above 7F such as C3 are refused.
  EXPECT_EQ(Asn1Leser(Hex("86 03 61 62 63"), Asn1Regeln::Der).Ia5Text(Asn1Kennung::Kontext(6)), "abc");
  EXPECT_FALSE(Asn1Leser(Hex("86 02 61 C3"), Asn1Regeln::Der).Ia5Text(Asn1Kennung::Kontext(6)));
  EXPECT_FALSE(Asn1Leser(Hex("05 01 00"), Asn1Regeln::Der).Nichts());
}

TEST(Asn1Leser, Zeiten) {
  struct Fall {
    const char* text;
    bool generalisiert;
    Asn1Regeln regeln;
    std::optional<std::string> iso;
  };
  // Two-digit years from 50 on belong to the 1900s, those below to the 2000s. Fractions are cut
  // after seven digits, not rounded: .123456789 becomes .1234567. A trailing zero in the fraction
  // is an error under DER and is dropped under BER.
  const Fall faelle[] = {
      {"491231235959Z", false, Asn1Regeln::Der, "2049-12-31T23:59:59+00:00"},
      {"500101000000Z", false, Asn1Regeln::Der, "1950-01-01T00:00:00+00:00"},
      {"240229120000Z", false, Asn1Regeln::Der, "2024-02-29T12:00:00+00:00"},
      {"230229120000Z", false, Asn1Regeln::Der, std::nullopt},
      {"2401011200Z", false, Asn1Regeln::Der, std::nullopt},     // no seconds
      {"240101120000.5Z", false, Asn1Regeln::Ber, std::nullopt},
      {"240101120000+0100", false, Asn1Regeln::Der, std::nullopt},
      {"241301120000Z", false, Asn1Regeln::Der, std::nullopt},
      {"240101246000Z", false, Asn1Regeln::Der, std::nullopt},
      {"20240229120000Z", true, Asn1Regeln::Der, "2024-02-29T12:00:00+00:00"},
      {"21000229120000Z", true, Asn1Regeln::Der, std::nullopt},  // no leap year
      {"20240101120000.5Z", true, Asn1Regeln::Der, "2024-01-01T12:00:00.5+00:00"},
      {"20240101120000.123456789Z", true, Asn1Regeln::Der, "2024-01-01T12:00:00.1234567+00:00"},
      {"20240101120000.50Z", true, Asn1Regeln::Der, std::nullopt},
      {"20240101120000.50Z", true, Asn1Regeln::Ber, "2024-01-01T12:00:00.5+00:00"},
      {"20240101120000.Z", true, Asn1Regeln::Der, std::nullopt},
      {"20240101120000", true, Asn1Regeln::Der, std::nullopt},
      {"00000101000000Z", true, Asn1Regeln::Der, std::nullopt},
      {"99991231235959Z", true, Asn1Regeln::Der, "9999-12-31T23:59:59+00:00"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.text);
    const std::string text = fall.text;
    // The length fits in one byte because the longest text here has 25 characters; a row above 127
    // would need the long form.
    const std::string daten = std::string(1, fall.generalisiert ? '\x18' : '\x17') +
                              static_cast<char>(text.size()) + text;
    Asn1Leser leser(daten, fall.regeln);
    auto zeit = fall.generalisiert ? leser.GeneralisierteZeit() : leser.UtcZeit();
    EXPECT_EQ(zeit ? std::optional(zeit->ZuIso()) : std::nullopt, fall.iso);
  }
}

}  // namespace
}  // namespace velmar::pakete
