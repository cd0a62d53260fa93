#include <gtest/gtest.h>

#include "Global.Pakete/Paketsignatur.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Fehler.h"

namespace velmar::pakete {
namespace {

using zertifikate::Zertifikatsbauer;

TEST(Herausgeber, Normalisiere) {
  struct Fall {
    const char* text;
    std::optional<std::string> kurz;
  };
  const std::vector<Fall> faelle = {
      {"Über Werk & Co. KG", "ueber-werk-co-kg"},
      {"Velmar GmbH", "velmar-gmbh"},
      {"ÄÖÜ äöü ß", "aeoeue-aeoeue-ss"},
      {"ẞ-Werk", "ss-werk"},            // capital sharp s, lower-cased first
      {"ΑΒΓ Werk", "werk"},             // other letters are dropped
      {"A_B.C-D  E", "a-b-c-d-e"},
      {"a - & - b", "a-b"},             // dropped characters do not break a run of separators
      {"--Werk--", "werk"},
      {"Café 2000", "caf-2000"},
      {"a\tb", "ab"},                   // only the space separates
      {"", std::nullopt},
      {" \t\u3000", std::nullopt},
      {"&&&", std::nullopt},
      {"- . _", std::nullopt},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.text);
    EXPECT_EQ(Paketsignatur::Normalisiere(fall.text), fall.kurz);
  }
}

TEST(Herausgeber, OrganisationDesSubjekts) {
  const auto schluessel = Zertifikatsbauer::NeuerRsaSchluessel();
  auto herausgeber = [&](Zertifikatsbauer bauer) {
    return Paketsignatur::Herausgeber(bauer.MitSchluessel(schluessel).Baue().zertifikat);
  };
  EXPECT_EQ(herausgeber(Zertifikatsbauer::Codesignatur("Über Werk & Co. KG")), "ueber-werk-co-kg");
  EXPECT_EQ(herausgeber(Zertifikatsbauer().Name("Velmar GmbH")), std::nullopt);
  // Read from the last name in the encoding backwards; names of several attributes are skipped.
  EXPECT_EQ(herausgeber(Zertifikatsbauer().Namensteil("O", "Erste").Namensteil("CN", "x").Namensteil("O", "Letzte")),
            "letzte");
  EXPECT_EQ(herausgeber(Zertifikatsbauer()
                            .Namensteil("O", "Einzeln")
                            .Namensteil("O", "Mehrfach")
                            .Namensteil("CN", "x", true)),
            "einzeln");
  // The first organisation found decides, even when nothing of it is left.
  EXPECT_EQ(herausgeber(Zertifikatsbauer().Namensteil("O", "Werk").Namensteil("O", "&")), std::nullopt);
  EXPECT_THROW(Paketsignatur::Herausgeber(nullptr), Fehler);
}

}  // namespace
}  // namespace velmar::pakete
