// What the progress page of both installer windows redraws for a sequence of
// steps, out-of-order reports of a download's byte counter among them.
#include "Starter/Anzeige/Neuzeichnung.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmar::starter {
namespace {

// One step and what the page must redraw for it: "m" the bar leaves its running
// mode, "p{n}" the bar's percentage, "i" the content (then its text); "" nothing;
// "-" the step is stale.
struct Fall {
  Installationsschritt schritt;
  std::string zeichnung;
  std::string inhalt = {};
};

std::string Beschreibe(const std::optional<Neuzeichnung::Zeichnung>& z) {
  if (!z) return "";
  std::string s;
  if (z->balkenNormal) s += "m";
  if (z->prozent) s += "p" + std::to_string(*z->prozent);
  if (z->inhalt) s += "i";
  return s;
}

TEST(Neuzeichnung, ZeichnetNurWasSichAendertUndNieZurueck) {
  const std::string laden = "Lädt Fassung 2.0.0.1 …";
  const std::string ziel = "\n\nZiel: <a href=\"/ziel\">/ziel</a>";
  const std::vector<Fall> faelle{
      {{"Richtet den Starter ein …", 0, 0}, "i", "Richtet den Starter ein …" + ziel},
      {{"Richtet den Starter ein …", 0, 0}, ""},
      {{laden, 0, 0}, "i", "Lädt Fassung 2.0.0.1 …" + ziel},  // still running: no percentage
      // The first size ends the running bar, once; the content's key (text and
      // percentage) is the one of the step without a size.
      {{laden, 1, 1000}, "mp0"},
      {{laden, 9, 1000}, ""},              // the same percentage: nothing, not even the text
      {{laden, 30, 1000}, "p3i", "Lädt Fassung 2.0.0.1 … 0,0 MB von 0,0 MB (3 %)" + ziel},
      {{laden, 20, 1000}, "-"},            // reported late by a slower thread
      {{laden, 30, 1000}, ""},
      {{laden, 500, 1000}, "p50i", "Lädt Fassung 2.0.0.1 … 0,0 MB von 0,0 MB (50 %)" + ziel},
      {{laden, 499, 1000}, "-"},
      {{laden, 1000, 1000}, "p100i", "Lädt Fassung 2.0.0.1 … 0,0 MB von 0,0 MB (100 %)" + ziel},
      // A new text starts over at its own count.
      {{"Legt die Verknüpfungen an …", 0, 0}, "p0i", "Legt die Verknüpfungen an …" + ziel},
      {{"Legt die Verknüpfungen an …", 0, 0}, ""},
  };
  Neuzeichnung neu;
  const Anzeigetexte texte("/home/u/Desktop", false);
  int inhalte = 0;
  for (std::size_t i = 0; i < faelle.size(); ++i) {
    const Fall& fall = faelle[i];
    SCOPED_TRACE(testing::Message() << "Schritt " << i << ": " << fall.schritt.Text << " " << fall.schritt.Fertig
                                    << "/" << fall.schritt.Gesamt);
    if (!neu.Nimm(fall.schritt)) {
      EXPECT_EQ(fall.zeichnung, "-");
      EXPECT_FALSE(neu.Zeichne(texte, "/ziel")) << "nothing waits";
      continue;
    }
    const auto zeichnung = neu.Zeichne(texte, "/ziel");
    EXPECT_EQ(Beschreibe(zeichnung), fall.zeichnung);
    if (zeichnung && zeichnung->inhalt) {
      ++inhalte;
      EXPECT_EQ(*zeichnung->inhalt, fall.inhalt);
    }
  }
  const auto& gezeichnet = neu.Gezeichnet();
  EXPECT_EQ(gezeichnet.moduswechsel, 1);
  EXPECT_EQ(gezeichnet.inhalte, inhalte);
  EXPECT_EQ(gezeichnet.balkenstaende, 5);
  EXPECT_EQ(gezeichnet.prozent, 0);
  EXPECT_EQ(gezeichnet.text, "Legt die Verknüpfungen an …");
}

// Steps taken before a drawing are drawn as one: the newest, never a stale one.
TEST(Neuzeichnung, MehrereSchritteVorDemZeichnenSindEiner) {
  Neuzeichnung neu;
  const Anzeigetexte texte("/home/u/Desktop", false);
  EXPECT_TRUE(neu.Nimm({"Lädt …", 10, 100}));
  EXPECT_TRUE(neu.Nimm({"Lädt …", 70, 100}));
  EXPECT_FALSE(neu.Nimm({"Lädt …", 40, 100}));
  const auto zeichnung = neu.Zeichne(texte, "/ziel");
  ASSERT_TRUE(zeichnung);
  EXPECT_EQ(zeichnung->prozent, 70);
  EXPECT_FALSE(neu.Zeichne(texte, "/ziel"));
  EXPECT_EQ(neu.Gezeichnet().inhalte, 1);
}

}  // namespace
}  // namespace velmar::starter
