/*
 * Checks which texts Startlink::Lies turns into a Startauftrag and which it answers with nullopt.
 * Each Fall pairs a link with its expected result and runs as a test of its own, so one wrong link
 * does not hide the others. Missing and very long input stands apart from that table.
 */
#include "Global.Aktualisierung.Starter/Startlink.h"

#include <gtest/gtest.h>

#include <string>

namespace velmar::anbindung {
namespace {

struct Fall {
  std::string link;
  std::optional<Startauftrag> erwartet;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Fall.
// Spaces, control characters and bytes beyond ASCII are written as "%" and hex without padding: a
// newline becomes "%a".
void PrintTo(const Fall& fall, std::ostream* aus) {
  for (const unsigned char c : fall.link) {
    if (c > ' ' && c < 0x7f)
      *aus << static_cast<char>(c);
    else
      *aus << "%" << std::hex << static_cast<int>(c) << std::dec;
  }
}

class StartlinkTest : public testing::TestWithParam<Fall> {};

TEST_P(StartlinkTest, LiestNurDieGenaueForm) {
  EXPECT_EQ(Startlink::Lies(GetParam().link), GetParam().erwartet) << GetParam().link;
}

const Startauftrag Starte{Startbefehl::Starte, "studio"};
const Startauftrag Installiere{Startbefehl::Installiere, "studio"};
// One letter and 63 hyphens: 64 characters, the longest id the table expects to pass. The same id
// with an "x" added, 65 characters, is refused.
const std::string Produkt64 = "a" + std::string(63, '-');

INSTANTIATE_TEST_SUITE_P(
    Links, StartlinkTest,
    testing::Values(
        Fall{"velmar://starte/studio", Starte}, Fall{"velmar://starte/studio/", Starte},
        Fall{"VELMAR://Starte/studio/", Starte}, Fall{"VeLmAr://STARTE/studio", Starte},
        Fall{"velmar://installiere/studio", Installiere}, Fall{"velmar://INSTALLIERE/studio", Installiere},
        Fall{"velmar://starte/0-x", Startauftrag{Startbefehl::Starte, "0-x"}},
        Fall{"velmar://starte/" + Produkt64, Startauftrag{Startbefehl::Starte, Produkt64}},
        // The product id is kept as written; whether the catalog knows it is the caller's question.
        Fall{"velmar://starte/nix", Startauftrag{Startbefehl::Starte, "nix"}},
        Fall{"velmar://starte/Studio", std::nullopt}, Fall{"velmar://oeffne/studio", std::nullopt},
        Fall{"velmar://starte/studio//", std::nullopt}, Fall{"velmar://starte/studio\n", std::nullopt},
        Fall{"velmar://starte/studio/\n", std::nullopt}, Fall{"velmar://starte/-studio", std::nullopt},
        Fall{"velmar://starte/" + Produkt64 + "x", std::nullopt}, Fall{"velmar://starte/", std::nullopt},
        Fall{"velmar://starte", std::nullopt}, Fall{"velmar:///studio", std::nullopt},
        Fall{"velmar://st4rte/studio", std::nullopt}, Fall{"velmar:/starte/studio", std::nullopt},
        Fall{"velmarx://starte/studio", std::nullopt}, Fall{" velmar://starte/studio", std::nullopt},
        Fall{"velmar://starte/stu_dio", std::nullopt}, Fall{"velmar://starte/studio?x=1", std::nullopt},
        Fall{"velmar://ſtarte/studio", std::nullopt}, Fall{"velmar://starte/stüdio", std::nullopt},
        Fall{"", std::nullopt}, Fall{std::string("velmar://starte/stu\0dio", 23), std::nullopt}));

TEST(StartlinkGrenzen, FehlenderTextUndLangeEingaben) {
  EXPECT_EQ(Startlink::Lies(std::nullopt), std::nullopt);
  // Every valid link is shorter than the limit; a long text is refused before it is read.
  EXPECT_EQ(Startlink::Lies("velmar://starte/" + std::string(1'000'000, 'a')), std::nullopt);
}

}  // namespace
}  // namespace velmar::anbindung
