/*
 * Makes a signing chain in the test itself, from the development root over an intermediate to a
 * code-signing certificate, and packs the same content into two zips that differ only in
 * "signatur.json". Both go through the check the launcher uses. Without a development root the
 * test is skipped.
 */
#include "Starter/PaketpruefungDesStarters.h"

#include <gtest/gtest.h>

#include "Entwicklungswurzel.h"
#include "Testhilfe/Entwicklungswurzel.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Zip.h"
#include "Testhilfe/Paketbau.h"

namespace velmar::starter {
namespace {

using namespace pakete;
using zertifikate::Zertifikatsbauer;

// The launcher's check is the maker's one: a package signed under the built-in
// root passes, an unsigned one is refused.
TEST(PaketpruefungDesStarters, PrueftGegenDieEingebauteWurzel) {
  auto wurzel = test::Entwicklungswurzel();
  if (!wurzel) GTEST_SKIP() << "Diese Fassung trägt die Wurzel eines Herstellers.";
  auto stelle = Zertifikatsbauer::Zwischenstelle("Velmar Entwicklung").Baue(*wurzel);
  auto signierer = Zertifikatsbauer::Codesignatur("Velmar GmbH").Baue(stelle);
  const std::string tabelle = paketbau::Inhaltsverzeichnis({paketbau::Eintrag("a.txt", "alpha")});
  // The signature is made over the table's text, so the zip must hold that very string. The root
  // is not enclosed: the check has to bring it.
  const std::string signatur = paketbau::Signaturdatei({signierer.zertifikat, stelle.zertifikat},
                                                       paketbau::Signiere(signierer.schluessel, tabelle));
  test::TempOrdner ordner;
  test::BaueZip(ordner / "gut.paket", {{"a.txt", "alpha"}, {"inhalt.json", tabelle}, {"signatur.json", signatur}});
  test::BaueZip(ordner / "unsigniert.paket", {{"a.txt", "alpha"}, {"inhalt.json", tabelle}});

  auto pruefung = PaketpruefungDesStarters();
  aktualisierung::Paketdatei gut(ordner / "gut.paket"), unsigniert(ordner / "unsigniert.paket");
  // A default-built Fehlermeldung means the package passed; the refusal below is compared word for
  // word.
  EXPECT_EQ(pruefung(gut, {}, "linux-x64", ""), Fehlermeldung());
  EXPECT_EQ(pruefung(unsigniert, {}, "linux-x64", ""),
            "Signatur ungültig (Das Paket ist nicht signiert.) – nicht ausgeführt.");
}

}  // namespace
}  // namespace velmar::starter
