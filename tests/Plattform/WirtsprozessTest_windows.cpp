// The host's programs under Wine, on which the Windows tests check against
// independent tools: arguments arrive unchanged, Windows paths as the host's,
// exit codes and output come back, and a program that hangs is ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Plattform/Pfadtext.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Wirtsprozess.h"

namespace velmar {
namespace {

class Wirtsprogramme : public testing::Test {
 protected:
  void SetUp() override {
    if (auto fehlt = test::WirtsprogrammeFehlen()) GTEST_SKIP() << *fehlt;
  }
  test::TempOrdner ordner_;
};

TEST_F(Wirtsprogramme, ArgumenteKommenUnveraendertAn) {
  // What sh would expand or split, and what Windows' command-line quoting would.
  const std::vector<std::string> argumente = {"a b", "it's", "'", "\"x\"", "$HOME", "`id`", "\\", "über", "", "*",
                                              "zwei\nZeilen"};
  std::vector<std::string> aufruf = {"sh", "-c", "printf '[%s]' \"$@\"", "sh"};
  aufruf.insert(aufruf.end(), argumente.begin(), argumente.end());
  std::string erwartet;
  for (const auto& a : argumente) erwartet += "[" + a + "]";
  EXPECT_EQ(test::FuehreOderWirf(aufruf), erwartet);
}

TEST_F(Wirtsprogramme, CodeUndBeideAusgabenKommenZurueck) {
  const test::Befehlsausgabe a = test::Fuehre({"sh", "-c", "echo aus; echo fehler >&2; exit 3"});
  EXPECT_EQ(a.code, 3);
  EXPECT_EQ(a.text, "aus\nfehler\n");
  EXPECT_EQ(test::Fuehre({"sh", "-c", "read x; echo \"[$x]\""}).text, "[]\n") << "standard input is empty";
  EXPECT_EQ(test::Fuehre({"gibt-es-nicht-velmar"}).code, 127);
  EXPECT_THROW(test::FuehreOderWirf({"false"}), std::runtime_error);
}

TEST_F(Wirtsprogramme, WindowsPfadeWerdenZuPfadenDesWirts) {
  // A folder with a blank and a non-ASCII name, and a file below folders that do not exist yet.
  const auto unten = ordner_ / "Ordner ü";
  test::Schreibe(unten / "da.txt", "hier");
  EXPECT_EQ(test::FuehreOderWirf({"cat", dateien::Utf8(unten / "da.txt")}), "hier");
  EXPECT_EQ(test::FuehreOderWirf({"cat", "da.txt"}, unten), "hier") << "the working folder";
  const auto neu = unten / "neu" / "tiefer" / "neu.txt";
  EXPECT_EQ(test::WirtsPfad(neu).back(), 't');
  test::FuehreOderWirf({"sh", "-c", "mkdir -p \"$(dirname \"$1\")\" && printf erzeugt > \"$1\"", "sh", dateien::Utf8(neu)});
  EXPECT_EQ(test::Lies(neu), "erzeugt");
  // Forward slashes name the same file.
  std::string vorwaerts = dateien::Utf8(neu);
  std::replace(vorwaerts.begin(), vorwaerts.end(), '\\', '/');
  EXPECT_EQ(test::FuehreOderWirf({"cat", vorwaerts}), "erzeugt");
  // In a script the test names the host's path itself.
  EXPECT_EQ(test::FuehreOderWirf({"sh", "-c", "cat '" + test::WirtsPfad(neu) + "'"}), "erzeugt");
}

TEST_F(Wirtsprogramme, EinLaufendesProgrammWirdBeendet) {
  test::Wirtsprozess schlaf({"sleep", "600"});
  EXPECT_TRUE(schlaf.Laeuft());
  schlaf.Beende();
  EXPECT_FALSE(schlaf.Laeuft());
  EXPECT_EQ(schlaf.Warte(std::chrono::seconds(1)).code, 128 + 15) << "SIGTERM";

  // One that outlasts its wait is killed, and the error names it.
  test::Wirtsprozess haengt({"sleep", "600"});
  try {
    haengt.Warte(std::chrono::milliseconds(100));
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("sleep 600"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(haengt.Laeuft());
}

}  // namespace
}  // namespace velmar
