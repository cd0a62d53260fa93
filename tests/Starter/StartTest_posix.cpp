// The start command through the built launcher cancelled by the signals of POSIX;
// Windows has no form of them that a test could send to another process.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "Startnutzer.h"
#include "Testhilfe/Signal.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {
namespace {

TEST_F(Start, AbbruchHaeltDasProduktUndGibtAllesFrei) {
  for (const test::Signal signal : {test::Signal::Beenden, test::Signal::Unterbrechen, test::Signal::Auflegen}) {
    Nutzer nutzer;
    nutzer.Installiere();
    Schreibe(nutzer.Basis() / "protokoll" / "studio.neustart.json", "[]");
    auto lauf = nutzer.Starte({"--starte", "studio"});
    ASSERT_TRUE(WarteBis([&] { return nutzer.Aufrufe().size() == 1; })) << test::Name(signal);
    test::Sende(lauf.Nummer(), signal);
    ASSERT_TRUE(WarteBis([&] { return !lauf.Laeuft(); })) << test::Name(signal);
    EXPECT_EQ(lauf.Exitcode(), 0) << test::Name(signal);
    EXPECT_FALSE(fs::exists(nutzer.Basis() / "protokoll" / "studio.neustart.json"));
    // The product was stopped: it records nothing more and a new launcher takes the lock at once.
    nutzer.Ende(0);
    EXPECT_EQ(nutzer.StarteStudio(), 0) << test::Name(signal);
    EXPECT_EQ(nutzer.Aufrufe().size(), 2u) << test::Name(signal);
    EXPECT_EQ(nutzer.Meldungen().back(), "Velmar Studio 1.0.0.0 installiert in " + nutzer.Ablage().string() + ".");
  }
}

}  // namespace
}  // namespace velmar::test
