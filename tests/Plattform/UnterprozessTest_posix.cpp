#include "Plattform/Unterprozess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "Plattform/Fehler.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Testprodukt.h"
#include "Testhilfe/WarteBis.h"
#include "Unterprozesshilfe.h"

namespace velmar::system {
namespace {

using namespace std::chrono_literals;

std::string WarteAufDatei(const std::filesystem::path& datei) {
  test::WarteBis([&] { return std::filesystem::exists(datei); }, 10s);
  return test::Lies(datei);
}

bool LebtNoch(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(Unterprozess, ExitcodesWieDieShell) {
  struct Fall {
    std::vector<std::string> argumente;
    std::int32_t code;
  };
  const std::vector<Fall> faelle = {
      {{}, 0},
      {{"--code", "3"}, 3},
      {{"--code", "75"}, 75},
      {{"--absturz"}, 128 + SIGABRT},
  };
  for (const Fall& f : faelle) {
    Unterprozess p = Unterprozess::Starte(Auftrag(f.argumente));
    EXPECT_EQ(WarteAufEnde(p), f.code) << f.argumente.size();
    EXPECT_FALSE(p.Laeuft());
    // The end stays readable, also after Beende.
    p.Beende(false, 5s);
    EXPECT_EQ(p.Exitcode(), f.code);
  }
}

TEST(Unterprozess, WasNichtStartetWirftMitDerMeldungDesSystems) {
  test::TempOrdner ordner;
  test::Schreibe(ordner / "text", "kein Programm");
  test::Schreibe(ordner / "ohne-recht", "#!/bin/sh\n");
  test::Schreibe(ordner / "skript", "#!/gibt/es/nicht\n");
  test::Schreibe(ordner / "kaputt", std::string("\x7f" "ELF kaputt", 10));
  ::chmod((ordner / "text").c_str(), 0755);
  ::chmod((ordner / "skript").c_str(), 0755);
  ::chmod((ordner / "kaputt").c_str(), 0755);
  struct Fall {
    std::filesystem::path programm;
    std::filesystem::path arbeitsordner;
    Fehlerart art;
  };
  const std::vector<Fall> faelle = {
      {ordner / "fehlt", {}, Fehlerart::EinAusgabe},
      {ordner / "ohne-recht", {}, Fehlerart::Zugriff},
      {ordner / "skript", {}, Fehlerart::EinAusgabe},  // its interpreter is missing
      {ordner / "kaputt", {}, Fehlerart::EinAusgabe},  // no program the system can run
      {test::Testprodukt(), ordner / "fehlt", Fehlerart::EinAusgabe},
  };
  for (const Fall& f : faelle) {
    Startauftrag a;
    a.Programm = f.programm;
    a.Arbeitsordner = f.arbeitsordner;
    a.AusgabeLesen = true;
    try {
      Unterprozess::Starte(a);
      ADD_FAILURE() << f.programm << " started";
    } catch (const Fehler& e) {
      EXPECT_EQ(e.Art(), f.art) << f.programm << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(f.programm.string()), std::string::npos) << e.what();
    }
  }
}

TEST(Unterprozess, ArgumenteOrdnerUndUmgebung) {
  test::TempOrdner ordner;
  ::setenv("VELMAR_NEUSTART", "vom Starter", 1);
  Startauftrag a = Auftrag({"--zeige", (ordner / "zeige").string(), "a b", "", "$HOME"}, ordner.Pfad());
  a.Umgebung = {{"VELMAR_NEUSTART", "/pfad/mit leer"}};
  Unterprozess p = Unterprozess::Starte(a);
  EXPECT_EQ(WarteAufEnde(p), 0);
  ::unsetenv("VELMAR_NEUSTART");
  EXPECT_EQ(test::Lies(ordner / "zeige"), "--zeige\n" + (ordner / "zeige").string() + "\na b\n\n$HOME\nordner=" +
                                              std::filesystem::canonical(ordner.Pfad()).string() +
                                              "\nneustart=/pfad/mit leer\n");
}

TEST(Unterprozess, LangeZeilenUngueltigesUtf8UndDerRestOhneZeilenende) {
  Zeilen zeilen;
  const std::string lang(Unterprozess::Zeilengrenze + 10, 'x');
  Startauftrag a;
  a.Programm = "/bin/sh";
  a.Argumente = {"-c", "printf '%s\\n' \"$1\"; printf 'a\\377b\\n'; printf 'rest'", "sh", lang};
  a.AusgabeLesen = true;
  Unterprozess p = Unterprozess::Starte(a, zeilen.Empfang());
  EXPECT_EQ(WarteAufEnde(p), 0);
  p.Beende(false, 5s);
  std::lock_guard halt(zeilen.sperre);
  ASSERT_EQ(zeilen.liste.size(), 4u);
  EXPECT_TRUE(zeilen.liste[0] == std::string(Unterprozess::Zeilengrenze, 'x')) << zeilen.liste[0].size();
  EXPECT_EQ(zeilen.liste[1], std::string(10, 'x'));
  EXPECT_EQ(zeilen.liste[2], "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(zeilen.liste[3], "rest");
}

TEST(Unterprozess, BeendenTrifftDenGanzenBaumOderNurDenHauptprozess) {
  for (const bool nurHaupt : {false, true}) {
    test::TempOrdner ordner;
    Startauftrag a = Auftrag({"--enkel", (ordner / "enkel").string(), "--haenge"});
    a.AusgabeLesen = true;  // the grandchild holds the pipes too: Beende must not wait for them
    Unterprozess p = Unterprozess::Starte(a, [](std::string) {});
    const pid_t enkel = std::stoi(WarteAufDatei(ordner / "enkel"));
    ASSERT_TRUE(p.Laeuft());
    const auto anfang = std::chrono::steady_clock::now();
    p.Beende(nurHaupt, 5s);
    EXPECT_LT(std::chrono::steady_clock::now() - anfang, 2s);
    EXPECT_FALSE(p.Laeuft());
    EXPECT_EQ(p.Exitcode(), 128 + SIGKILL);
    if (!nurHaupt) test::WarteBis([&] { return !LebtNoch(enkel); }, 2s);
    EXPECT_EQ(LebtNoch(enkel), nurHaupt) << "nurHauptprozess " << nurHaupt;
    if (LebtNoch(enkel)) ::kill(enkel, SIGKILL);
  }
}

TEST(Unterprozess, NurDieStandardstroemeErreichenDasKind) {
  // A descriptor opened without close-on-exec, as a library may open one, and the
  // pipes of a first child with captured output, open while the second starts.
  test::TempOrdner ordner;
  test::Schreibe(ordner / "offen", "x");
  const int offen = ::open((ordner / "offen").c_str(), O_RDONLY);
  ASSERT_GE(offen, 3);
  Startauftrag erster = Auftrag({"--haenge"});
  erster.AusgabeLesen = true;
  Unterprozess p1 = Unterprozess::Starte(erster, [](std::string) {});
  for (const bool lesen : {true, false}) {
    Zeilen zeilen;
    Startauftrag a;
    a.Programm = "/bin/sh";
    // The shell's own descriptors; the one its listing of the folder used is closed again.
    a.Argumente = {"-c", "for f in /proc/$$/fd/*; do [ -e \"$f\" ] && echo \"${f##*/}\" >> \"$1\"; done; true", "sh",
                   (ordner / (lesen ? "mit" : "ohne")).string()};
    a.AusgabeLesen = lesen;
    Unterprozess p2 = Unterprozess::Starte(a, zeilen.Empfang());
    EXPECT_EQ(WarteAufEnde(p2), 0);
    p2.Beende(false, 5s);
    EXPECT_EQ(test::Lies(ordner / (lesen ? "mit" : "ohne")), "0\n1\n2\n") << "Ausgabe gelesen: " << lesen;
  }
  ::close(offen);
}

}  // namespace
}  // namespace velmar::system
