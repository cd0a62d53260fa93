/*
 * Pins down the text rules for version numbers, product names, SHA-256 strings and platform
 * identifiers. Validity is tested with accepted and refused samples close to each limit.
 * Comparison and sorting then rely on valid versions: a malformed one is reported as an argument
 * error, not ordered somehow.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Global.Paketvertrag/Fassungsnummer.h"
#include "Global.Paketvertrag/Namen.h"
#include "Plattform/Fehler.h"
#include "Plattform/System.h"

namespace velmar::aktualisierung {
namespace {

TEST(Fassungsnummer, GueltigNurVierGruppenAusAsciiZiffern) {
  for (const char* gut : {"1.2.3.4", "2025.10.3.117", "01.2.3.4", "999999999.0.0.0", "0.0.0.0"})
    EXPECT_TRUE(Fassungsnummer::Gueltig(std::string_view(gut))) << gut;
  // Each sample breaks one rule, such as group count, surrounding blanks, a sign or an empty
  // group. 1000000000 has ten digits, one more than the accepted 999999999, and \xd9\xa4 is a
  // non-ASCII digit in UTF-8.
  for (const char* schlecht : {"", "1.2.3", "1.2.3.4.5", " 1.2.3.4", "1.2.3.4 ", "+1.2.3.4", "1..3.4",
                               "1.2.3.4\n", "1000000000.0.0.0", "1.2.3.\xd9\xa4", "1.2.3.-4", "a.b.c.d"})
    EXPECT_FALSE(Fassungsnummer::Gueltig(std::string_view(schlecht))) << schlecht;
  EXPECT_FALSE(Fassungsnummer::Gueltig(std::optional<std::string>{}));
}

TEST(Fassungsnummer, VergleichtGruppenAlsZahlen) {
  // As text "1.10" would sort before "1.9"; as numbers 10 is greater than 9.
  EXPECT_GT(Fassungsnummer::Vergleiche("1.10.0.0", "1.9.0.0"), 0);
  EXPECT_EQ(Fassungsnummer::Vergleiche("1.2.3.4", "1.02.3.4"), 0);
  EXPECT_GT(Fassungsnummer::Vergleiche("2.0.0.0", "1.99.99.99"), 0);
  EXPECT_LT(Fassungsnummer::Vergleiche("1.2.3.4", "1.2.3.5"), 0);
  EXPECT_GT(Fassungsnummer::Vergleiche("999999999.0.0.0", "4294967.0.0.0"), 0);
}

TEST(Fassungsnummer, UngueltigeTexteSindEinProgrammierfehler) {
  try {
    Fassungsnummer::Vergleiche("1.2.3", "1.2.3.4");
    FAIL();
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Argument);
  }
}

TEST(Fassungsnummer, SortiertAeltesteZuerstUndStabil) {
  std::vector<std::string> liste = {"1.10.0.0", "1.02.0.0", "1.9.0.0", "1.2.0.0"};
  Fassungsnummer::Sortiere(liste);
  EXPECT_EQ(liste, (std::vector<std::string>{"1.02.0.0", "1.2.0.0", "1.9.0.0", "1.10.0.0"}));
}

TEST(Namen, Produktname) {
  for (const std::string& gut : std::vector<std::string>{"a", "a-", "studio", "0x", std::string(64, 'a')})
    EXPECT_TRUE(IstProduktname(gut)) << gut;
  // Kept in a named variable because the list below holds its c_str(), which is valid only while
  // the string lives.
  const std::string zuLang(65, 'a');
  for (const char* schlecht : {"", "-a", "A", "a_b", "a.b", "a b", "studio\n", zuLang.c_str()})
    EXPECT_FALSE(IstProduktname(schlecht)) << schlecht;
}

TEST(Namen, Sha256UndRid) {
  const std::string gut(64, 'a');
  EXPECT_TRUE(IstSha256(gut));
  EXPECT_FALSE(IstSha256(std::string(63, 'a')));
  EXPECT_FALSE(IstSha256(std::string(65, 'a')));
  // This text and the next have the right length of 64, so it is the last character that gets them
  // refused: upper case here, a non-hex letter there.
  EXPECT_FALSE(IstSha256(std::string(63, 'a') + "A"));
  EXPECT_FALSE(IstSha256(std::string(63, 'a') + "g"));
  EXPECT_TRUE(Rid::Bekannt("linux-arm64"));
  EXPECT_FALSE(Rid::Bekannt("Win-x64"));
  const std::string eigene = Rid::Eigene();
  EXPECT_TRUE(Rid::Bekannt(eigene)) << eigene;
  if (system::AufWindows)
    EXPECT_TRUE(eigene.starts_with("win-")) << eigene;
  else
    EXPECT_TRUE(eigene.starts_with("linux-") || eigene.starts_with("osx-")) << eigene;
}

}  // namespace
}  // namespace velmar::aktualisierung
