/*
 * Checks the trust set that package signatures are verified against. The built-in root is compared
 * with its pinned fingerprint, its embedded resource and, where the build holds the key, the
 * development certificate. The next tests build trust sets around that root, verify a signing
 * chain issued below it and expect a set without a usable root to be refused. The last test starts
 * separate probe programs from the folder in VELMAR_BAU, because a broken built-in root can't be
 * shown in a process whose own root is intact.
 */
#include "Global.Pakete/Vertrauen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "Entwicklungswurzel.h"
#include "Global.Pakete/Paketsignatur.h"
#include "Global.Pakete/Ressourcen.h"
#include "Global.Pakete/Sperrlisten.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Fehler.h"
#include "Plattform/System.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Entwicklungswurzel.h"
#include "Testhilfe/TempOrdner.h"
#include "Wurzelpin.h"

namespace velmar::pakete {
namespace {

using zertifikate::Zertifikatsbauer;

TEST(Vertrauen, EingebauteWurzelPasstZumPinUndWirdGeteilt) {
  Zertifikat wurzel = Vertrauen::LadeVelmarRoot();
  EXPECT_EQ(Zertifikatsbauer::Fingerabdruck(wurzel), bauwerte::WurzelFingerabdruck);
  EXPECT_EQ(Zertifikatsbauer::Der(wurzel), *Ressourcen::Finde("Velmar.Global.Pakete.velmar-root.cer"));
  if (entwicklung::HatWurzelSchluessel) {
    EXPECT_EQ(Zertifikatsbauer::Der(wurzel), test::Lies(entwicklung::WurzelZertifikat));
  }

  // Each thread writes to its own slot of a vector that is already at full size, so no lock is
  // needed. Equal raw pointers show that all callers share one certificate object, not equal
  // copies.
  std::vector<X509*> gesehen(8);
  std::vector<std::thread> faeden;
  for (auto& eintrag : gesehen)
    faeden.emplace_back([&eintrag] { eintrag = Vertrauen::LadeVelmarRoot().get(); });
  for (auto& faden : faeden) faden.join();
  for (X509* eintrag : gesehen) EXPECT_EQ(eintrag, wurzel.get());
}

TEST(Vertrauen, VelmarStelltDieEingebauteWurzelVoran) {
  Zertifikat wurzel = Vertrauen::LadeVelmarRoot();
  Vertrauen allein = Vertrauen::Velmar();
  ASSERT_EQ(allein.Wurzeln().size(), 1u);
  EXPECT_EQ(allein.Wurzeln()[0], wurzel);
  EXPECT_EQ(allein.Zeitlimit(), std::chrono::seconds(10));

  auto a = Zertifikatsbauer::Wurzel("A").Baue().zertifikat;
  auto b = Zertifikatsbauer::Wurzel("B").Baue().zertifikat;
  // The whole vector is compared, so order counts: the built-in root first, then a and b as
  // passed.
  Vertrauen mehr = Vertrauen::Velmar({a, b});
  EXPECT_EQ(mehr.Wurzeln(), (std::vector<Zertifikat>{wurzel, a, b}));
}

// The key of the development root belongs to the built-in root: what it signs
// chains up to the launcher's trust set.
TEST(Vertrauen, EntwicklungswurzelSigniertFuerDenStarter) {
  auto wurzel = test::Entwicklungswurzel();
  if (!wurzel) GTEST_SKIP() << "Diese Fassung trägt die Wurzel eines Herstellers.";
  // Each Baue takes its issuer, so the chain has to be built from the top down. Kette receives the
  // leaf and the intermediate; the root itself has to come from Vertrauen::Velmar().
  auto stelle = Zertifikatsbauer::Zwischenstelle("Velmar Entwicklung", 0).Baue(*wurzel);
  auto signierer = Zertifikatsbauer::Codesignatur("Velmar GmbH").Baue(stelle);
  Sperrlisten sperrlisten(std::make_shared<const HttpKlient>());
  auto ergebnis = Paketsignatur::Kette(signierer.zertifikat, {stelle.zertifikat}, Vertrauen::Velmar(),
                                       Zeitpunkt::JetztUtc(), "Die Kette des Herausgebers", sperrlisten);
  EXPECT_EQ(ergebnis.Meldung, Fehlermeldung());
}

TEST(Vertrauen, OhneWurzelGehtEsNicht) {
  try {
    Vertrauen leer({});
    ADD_FAILURE() << "gebaut";
  } catch (const Fehler& fehler) {
    EXPECT_EQ(fehler.Art(), Fehlerart::Argument);
    EXPECT_NE(std::string(fehler.what()).find("Es braucht mindestens eine Wurzel."), std::string::npos);
    EXPECT_NE(std::string(fehler.what()).find("wurzeln"), std::string::npos);
  }
  // This list has one entry but no certificate, so a check for an empty list alone would let it
  // through.
  EXPECT_THROW(Vertrauen({nullptr}), Fehler);
}

// Programs built with a broken root resource, started like the launcher: they
// must end abnormally before any command, with the message, and the second
// request must get the same failure without a second attempt.
TEST(Vertrauen, KaputteWurzelBeendetDenStartAbnormal) {
  const char* bau = std::getenv("VELMAR_BAU");
  // Must stop the test here: building a std::string from a null pointer below would be undefined
  // behaviour.
  ASSERT_NE(bau, nullptr);
  struct Fall {
    const char* programm;
    std::string meldung;
  };
  const Fall faelle[] = {
      {"wurzelprobe_fehlt", "Die Velmar-Root fehlt in Velmar.Global.Pakete."},
      {"wurzelprobe_veraendert", "Die eingebaute Velmar-Root passt nicht zu ihrem Fingerabdruck."},
  };
  for (const auto& fall : faelle) {
    const std::string programm = std::string(bau) + "/" + fall.programm + std::string(system::Programmendung);
    auto ausgabe = test::Fuehre({programm});
    std::erase(ausgabe.text, '\r');  // a Windows program writes its lines in text mode
    EXPECT_NE(ausgabe.code, 0) << ausgabe.text;
    // The newline in the searched text ties the message to the end of its line, so extra text
    // after it fails the test.
    EXPECT_NE(ausgabe.text.find("Versuch 1: " + fall.meldung + "\n"), std::string::npos) << ausgabe.text;
    EXPECT_NE(ausgabe.text.find("Versuch 2: " + fall.meldung + "\n"), std::string::npos) << ausgabe.text;
    EXPECT_EQ(ausgabe.text.find("Befehl ausgeführt"), std::string::npos) << ausgabe.text;
  }
}

}  // namespace
}  // namespace velmar::pakete
