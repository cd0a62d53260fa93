/*
 * Checks the bytes of written Windows shortcuts, first the smallest one as a whole, then optional
 * fields, length limits, writing to disk and the view of an independent reader. Most offsets
 * follow from one sum: a header of 76 bytes, a LinkInfo of 3n + 59 for a target of n UTF-16 units,
 * the optional strings, an environment block of 788 and 4 closing bytes. Building the bytes is
 * separate from writing them, so the file tests can compare a file with the bytes built for the
 * same input.
 */
#include "Global.Aktualisierung/Anmeldung/ShellLink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "Plattform/Fehler.h"
#include "tests/Global.Aktualisierung/Peers.h"
#include "Plattform/Text.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/Hex.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using test::AusHex;
using test::Lies;
using test::TempOrdner;
using namespace std::string_literals;

// Reads four bytes as a little-endian number: 14 03 00 00 gives 0x314, which is 788. The step
// through unsigned char keeps bytes from 0x80 up from being sign-extended into the higher ones.
// The caller must make sure that o + 4 bytes exist.
std::uint32_t U32(const std::string& b, std::size_t o) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[o])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[o + 3])) << 24;
}

// Right for ASCII only, where the high byte of every unit is zero.
std::string Utf16Le(std::string_view ascii) {
  std::string b;
  for (char c : ascii) b += std::string{c, '\0'};
  return b;
}

// Returns the message of the refusal, or a word no refusal uses, so that a comparison also fails
// readably when the input was accepted. Exceptions of another type pass through and fail the test.
std::string ArgumentfehlerVon(const Verknuepfung& v) {
  try {
    ShellLink::Bytes(v);
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Argument);
    return f.what();
  }
  return "angenommen";
}

TEST(ShellLink, KleinsteVerknuepfungByteFuerByte) {
  const std::string ziel = "C:\\P\\a.exe";
  const std::string erwartet =
      // ShellLinkHeader: size, CLSID, flags 0x282, attributes, three times, size, icon, show 1, hot key, reserved.
      AusHex("4c000000 01140200000000 00c000000000000046 82020000 00000000"
             "0000000000000000 0000000000000000 0000000000000000 00000000 00000000 01000000 0000 0000 00000000 00000000") +
      // LinkInfo of 89 bytes: header 36, VolumeID at 36, local path at 53, suffix 64, Unicode 65 and 87.
      AusHex("59000000 24000000 01000000 24000000 35000000 00000000 40000000 41000000 57000000"
             "11000000 03000000 00000000 10000000 00") +
      ziel + std::string(2, '\0') + Utf16Le(ziel) + std::string(4, '\0') +
      // Environment-variables block of 788 bytes, then the terminal block.
      AusHex("14030000 010000a0") + ziel + std::string(260 - ziel.size(), '\0') + Utf16Le(ziel) +
      std::string(2 * (260 - ziel.size()), '\0') + std::string(4, '\0');
  // 76 + 89 + 788 + 4 for a target of ten characters. The check guards the hand-written bytes
  // above before anything is compared with them.
  ASSERT_EQ(erwartet.size(), 957u);
  EXPECT_EQ(ShellLink::Bytes({.Ziel = ziel}), erwartet);
  // Empty optional texts count as missing: neither a flag nor a string entry.
  EXPECT_EQ(ShellLink::Bytes({.Ziel = ziel, .Argumente = "", .Beschreibung = ""}), erwartet);
}

TEST(ShellLink, AlleFelderInReihenfolge) {
  const Verknuepfung v{
      .Ziel = "C:\\Users\\Jürgen\\AppData\\Local\\Velmar\\velmar.exe",
      .Argumente = "--starte studio",
      .Arbeitsordner = "C:\\Users\\Jürgen\\AppData\\Local\\Velmar",
      .Symbol = "C:\\Users\\Jürgen\\AppData\\Local\\Velmar\\symbole\\studio.ico",
      .Beschreibung = "Velmar Studio – Entwicklung",
  };
  const std::string b = ShellLink::Bytes(v);
  // Against the 0x282 of the smallest link, four more bits are set (0x74), one for each optional
  // text.
  EXPECT_EQ(U32(b, 20), 0x2F6u);
  // Counted in UTF-16 units, not bytes: "ü" is two bytes in UTF-8 but one unit, so the size of the
  // string would put every later offset out.
  const std::size_t n = text::Utf16Laenge(v.Ziel);
  // 53 bytes lie before the path. Then come the ANSI path with its zero (n + 1), an empty suffix
  // (1), the Unicode path with its zero (2n + 2) and another empty suffix (2), together 3n + 59.
  ASSERT_EQ(U32(b, 76), 3 * n + 59);
  // The ANSI path has "?" for the ü; the Unicode path keeps it.
  EXPECT_EQ(b.substr(76 + 53, n + 1), std::string("C:\\Users\\J?rgen\\AppData\\Local\\Velmar\\velmar.exe") + '\0');
  // The Unicode path begins 55 + n bytes into LinkInfo, and "ü" is its unit with index 10. The s
  // suffix is needed because the expected text contains a zero byte.
  EXPECT_EQ(b.substr(76 + 55 + n + 2 * 10, 2), "\xFC\x00"s);
  // String data in the order description, working folder, arguments, icon, each counted in code units.
  std::size_t o = 76 + 3 * n + 59;
  for (const auto& feld : {*v.Beschreibung, *v.Arbeitsordner, *v.Argumente, *v.Symbol}) {
    const std::u16string einheiten = text::ZuUtf16(feld);
    // The count takes two bytes, so the upper half of the number read belongs to the first
    // character and is masked off.
    ASSERT_EQ(U32(b, o) & 0xFFFF, einheiten.size()) << feld;
    // Two bytes of count and two per unit; no closing zero follows, so the next count starts right
    // here.
    o += 2 + 2 * einheiten.size();
  }
  EXPECT_EQ(U32(b, o), 788u);
  EXPECT_EQ(U32(b, o + 4), 0xA0000001u);
  EXPECT_EQ(b.substr(o + 8, n), "C:\\Users\\J?rgen\\AppData\\Local\\Velmar\\velmar.exe");
  EXPECT_EQ(b.size(), o + 788 + 4);
}

// The limit of 259 applies to UTF-16 units. The case with 255 x and one character above U+FFFF has
// only 259 characters, but 3 + 255 + 2 = 260 units, and is refused.
TEST(ShellLink, GrenzenDerLaengen) {
  // 259 characters fill the 260 of the environment block up to its zero.
  const std::string laengstes = "C:\\" + std::string(252, 'x') + ".exe";
  ASSERT_EQ(laengstes.size(), 259u);
  const std::string b = ShellLink::Bytes({.Ziel = laengstes});
  // Without optional texts the environment block follows LinkInfo directly.
  const std::size_t block = 76 + 3 * 259 + 59;
  EXPECT_EQ(b.substr(block + 8 + 258, 2), "e\0"s);
  // The Unicode half starts at 268, behind 8 bytes of block head and 260 of ANSI text. Index 258
  // is the last character, followed by the closing zero unit.
  EXPECT_EQ(b.substr(block + 268 + 2 * 258, 4), "e\0\0\0"s);
  // A character above U+FFFF counts two code units and stands as "??" in the ANSI forms.
  EXPECT_EQ(ArgumentfehlerVon({.Ziel = "C:\\" + std::string(255, 'x') + "\xF0\x9F\x98\x80"}),
            "Pfad zu lang für eine Verknüpfung (höchstens 259 Zeichen).");
  EXPECT_NE(ShellLink::Bytes({.Ziel = "C:\\\xF0\x9F\x98\x80"}).find("C:\\??"), std::string::npos);

  EXPECT_EQ(ArgumentfehlerVon({.Ziel = laengstes + "x"}), "Pfad zu lang für eine Verknüpfung (höchstens 259 Zeichen).");
  for (auto feld : {&Verknuepfung::Argumente, &Verknuepfung::Arbeitsordner, &Verknuepfung::Symbol,
                    &Verknuepfung::Beschreibung}) {
    Verknuepfung v{.Ziel = "C:\\P\\a.exe"};
    // 65535 is the largest number the two-byte count can hold. One more would wrap to 0, so it
    // must be refused instead of written.
    v.*feld = std::string(65535, 'a');
    const std::string gut = ShellLink::Bytes(v);
    EXPECT_EQ(gut.size(), 957u + 2 + 2 * 65535);
    EXPECT_EQ(U32(gut, 76 + 89) & 0xFFFF, 65535u);
    v.*feld = std::string(65536, 'a');
    EXPECT_EQ(ArgumentfehlerVon(v), "Zeichenkette zu lang für eine Verknüpfung.");
  }
}

TEST(ShellLink, SchreibenErsetztUndLegtBeiAblehnungNichtsAn) {
  TempOrdner t;
  const fs::path link = t / "Startmenü" / "Velmar" / "Velmar Studio.lnk";
  // The first write also creates the two missing folders, and the second then meets an existing
  // link that it must replace.
  ShellLink::Schreibe(link, {.Ziel = "C:\\P\\alt.exe"});
  // What a killed writer left beside the link goes with the next write.
  const fs::path rest = fs::path(link) += ".neu-" + std::to_string(test::BeendeterProzess()) + "-0000beef";
  test::Schreibe(rest, std::string(5000, 'R'));
  ShellLink::Schreibe(link, {.Ziel = "C:\\P\\a.exe"});
  EXPECT_EQ(Lies(link), ShellLink::Bytes({.Ziel = "C:\\P\\a.exe"}));
  EXPECT_FALSE(fs::exists(rest));

  // The parent folder is missing on purpose. A refusal for length has to come before any folder is
  // created, or "neu" would be left behind.
  const fs::path abgelehnt = t / "neu" / "zu lang.lnk";
  EXPECT_THROW(ShellLink::Schreibe(abgelehnt, {.Ziel = "C:\\" + std::string(300, 'x')}), Fehler);
  EXPECT_FALSE(fs::exists(t / "neu"));
}

// What a reader that no one here wrote (lnkinfo) makes of the written links.
TEST(ShellLink, LnkinfoLiestJedesFeld) {
  test::TempOrdner t;
  const Verknuepfung mitAllem{
      .Ziel = "C:\\Users\\Jürgen\\AppData\\Local\\Velmar\\velmar.exe",
      .Argumente = "--starte studio -- \"C:\\Projekte\\Mappe.sln\"",
      .Arbeitsordner = "C:\\Users\\Jürgen\\AppData\\Local\\Velmar",
      .Symbol = "C:\\Users\\Jürgen\\AppData\\Local\\Velmar\\symbole\\studio.ico",
      .Beschreibung = "Velmar Studio – Entwicklung",
  };
  ShellLink::Schreibe(t / "Velmar Studio.lnk", mitAllem);
  const auto gelesen = test::LnkInfo(t / "Velmar Studio.lnk");
  // The "ü" comes back intact, which the ANSI form with its "?" could not deliver, so this also
  // shows that the Unicode path is found and read.
  EXPECT_EQ(gelesen.at("Local path"), mitAllem.Ziel);
  EXPECT_EQ(gelesen.at("Environment variables location"), mitAllem.Ziel);
  EXPECT_EQ(gelesen.at("Command line arguments"), mitAllem.Argumente);
  EXPECT_EQ(gelesen.at("Working directory"), mitAllem.Arbeitsordner);
  EXPECT_EQ(gelesen.at("Icon location"), mitAllem.Symbol);
  EXPECT_EQ(gelesen.at("Description"), mitAllem.Beschreibung);

  ShellLink::Schreibe(t / "nur Ziel.lnk", {.Ziel = "C:\\P\\a.exe"});
  const auto schlicht = test::LnkInfo(t / "nur Ziel.lnk");
  EXPECT_EQ(schlicht.at("Local path"), "C:\\P\\a.exe");
  // A text that was not given must be absent from the reader's output, not present and empty.
  for (const char* fehlt : {"Description", "Working directory", "Command line arguments", "Icon location"})
    EXPECT_EQ(schlicht.count(fehlt), 0u) << fehlt;
}

}  // namespace
}  // namespace velmar::aktualisierung
