#include "Plattform/Einzig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "Plattform/Fehler.h"
#include "Plattform/Prozess.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Testprodukt.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A lock name of its own for every test run, so parallel test processes never meet.
std::string Name(const char* fall) {
  // Drawn once per process, so two calls with the same text give the same lock name.
  static const std::string zufall = std::to_string(std::random_device{}());
  return std::string("Velmar.Test.") + fall + "." + zufall;
}

// The lock folder of the test program, made by the lock itself.
fs::path Ordner() {
  static test::TempOrdner* ordner = new test::TempOrdner;
  return *ordner / "sperren";
}

TEST(Einzig, EinHalterZurZeitAuchImSelbenProzess) {
  const std::string name = Name("selbst");
  auto erste = Einzig::Versuche(Ordner(), name);
  ASSERT_TRUE(erste);
  EXPECT_EQ(erste->Name(), name);
  EXPECT_FALSE(Einzig::Versuche(Ordner(), name));
  // Another name is another lock.
  EXPECT_TRUE(Einzig::Versuche(Ordner(), name + ".b"));
  erste.reset();
  EXPECT_TRUE(Einzig::Versuche(Ordner(), name));
}

TEST(Einzig, GestarteteProgrammeErbenDieSperreNicht) {
  const std::string name = Name("erbe");
  auto einzig = Einzig::Versuche(Ordner(), name);
  ASSERT_TRUE(einzig);
  const fs::path produkt = test::Testprodukt();
  ASSERT_TRUE(system::StarteLosgeloest(produkt, {"--warte", "3000"}, produkt.parent_path()));
  einzig.reset();
  // A sleeping program holding an inherited lock would keep the lock taken.
  EXPECT_TRUE(Einzig::Versuche(Ordner(), name));
}

TEST(Einzig, AbbruchBeendetDasWartenSofort) {
  const std::string name = Name("abbruch");
  auto einzig = Einzig::Versuche(Ordner(), name);
  ASSERT_TRUE(einzig);
  // Nothing on both systems shows that the wait has begun (Testhilfe/Faden.h does on
  // Linux): a pause lets the cancellation come inside it as a rule, and one that comes
  // first ends the wait the same way, so the pause never decides the outcome.
  std::stop_source abbruch;
  std::thread bricht([&] {
    std::this_thread::sleep_for(100ms);
    abbruch.request_stop();
  });
  const auto anfang = std::chrono::steady_clock::now();
  try {
    Einzig::Warte(Ordner(), name, 60s, abbruch.get_token());
    ADD_FAILURE() << "no cancellation";
  } catch (const Fehler& fehler) {
    EXPECT_EQ(fehler.Art(), Fehlerart::Abbruch);
  }
  bricht.join();
  EXPECT_LT(std::chrono::steady_clock::now() - anfang, 30s);
}

TEST(Einzig, EineSperreJeOrdner) {
  // The same name in another folder is another lock; the folder and its parents are made.
  const std::string name = Name("ordner");
  test::TempOrdner anderer;
  auto hier = Einzig::Versuche(Ordner(), name);
  ASSERT_TRUE(hier);
  auto dort = Einzig::Versuche(anderer / "a" / "b", name);
  ASSERT_TRUE(dort);
  EXPECT_TRUE(fs::is_regular_file(anderer / "a" / "b" / name));
  EXPECT_FALSE(Einzig::Versuche(anderer / "a" / "b", name));
}

TEST(Einzig, UngueltigeNamenSindProgrammierfehler) {
  for (const char* name : {"", "a/b", "..", "a\\b"}) {
    try {
      Einzig::Versuche(Ordner(), name);
      ADD_FAILURE() << name;
    } catch (const Fehler& fehler) {
      EXPECT_EQ(fehler.Art(), Fehlerart::Argument) << name;
    }
  }
}

}  // namespace
}  // namespace velmar
