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
#include <functional>
#include <thread>

#include "Plattform/Fehler.h"
#include "Plattform/System.h"
#include "Testhilfe/Pseudoterminal.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Testprodukt.h"
#include "Testhilfe/WarteBis.h"
#include "Unterprozesshilfe.h"

namespace velmar::system {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string WarteAufDatei(const std::filesystem::path& datei) {
  test::WarteBis([&] { return std::filesystem::exists(datei); }, 10s);
  return test::Lies(datei);
}

// Signal 0 delivers nothing and only asks whether the process exists. A killed process that has
// not been reaped yet still counts as alive, so a caller expecting its death has to poll.
bool LebtNoch(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(Unterprozess, ExitcodesWieDieShell) {
  struct Fall {
    std::vector<std::string> argumente;
    std::int32_t code;
  };
  // A child ended by a signal reports 128 plus the signal's number: SIGABRT is 6 on Linux, so the
  // crash gives 134.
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
  // Stays without the execute bit, which is why this start has to fail with Zugriff and not with
  // EinAusgabe.
  test::Schreibe(ordner / "ohne-recht", "#!/bin/sh\n");
  test::Schreibe(ordner / "skript", "#!/gibt/es/nicht\n");
  // The literal is split because E is a hex digit and would otherwise become part of the \x7f
  // escape.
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
      // The message has to name the program in every row, even in the last one, where the program
      // exists and only the working folder is missing.
      EXPECT_NE(std::string(e.what()).find(f.programm.string()), std::string::npos) << e.what();
    }
  }
}

TEST(Unterprozess, ArgumenteOrdnerUndUmgebung) {
  test::TempOrdner ordner;
  ::setenv("VELMAR_NEUSTART", "vom Starter", 1);
  // The blank, the empty argument and the dollar sign would be split, dropped or expanded if a
  // shell came between; the child must list them unchanged.
  Startauftrag a = Auftrag({"--zeige", (ordner / "zeige").string(), "a b", "", "$HOME"}, ordner.Pfad());
  // The same variable is set in the parent just before, so this shows that an entry in Umgebung
  // replaces the inherited value.
  a.Umgebung = {{"VELMAR_NEUSTART", "/pfad/mit leer"}};
  Unterprozess p = Unterprozess::Starte(a);
  EXPECT_EQ(WarteAufEnde(p), 0);
  ::unsetenv("VELMAR_NEUSTART");
  // The expected folder is resolved with canonical because the temporary folder may be reached
  // through a symbolic link, while the child reports the resolved path.
  EXPECT_EQ(test::Lies(ordner / "zeige"), "--zeige\n" + (ordner / "zeige").string() + "\na b\n\n$HOME\nordner=" +
                                              std::filesystem::canonical(ordner.Pfad()).string() +
                                              "\nneustart=/pfad/mit leer\n");
}

TEST(Unterprozess, LangeZeilenUngueltigesUtf8UndDerRestOhneZeilenende) {
  Zeilen zeilen;
  // Ten characters over the limit: the line must arrive as one piece of exactly Zeilengrenze
  // characters and a second one of 10, with nothing lost.
  const std::string lang(Unterprozess::Zeilengrenze + 10, 'x');
  Startauftrag a;
  a.Programm = "/bin/sh";
  // The sh after the script becomes $0, so that lang is $1. The byte \377 is not valid UTF-8 and
  // must arrive as U+FFFD, and the last printf omits the newline to test the rest at the end of
  // the stream.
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
  // Below 3 it would be one of the standard streams, which the child is meant to have, and the
  // check would prove nothing.
  ASSERT_GE(offen, 3);
  Startauftrag erster = Auftrag({"--haenge"});
  erster.AusgabeLesen = true;
  Unterprozess p1 = Unterprozess::Starte(erster, [](std::string) {});
  // Runs with and without captured output, because the child's standard streams are set up
  // differently and neither way may leak a descriptor.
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
    // An inherited copy of offen or of a pipe of p1 would add a further number to this list.
    EXPECT_EQ(test::Lies(ordner / (lesen ? "mit" : "ohne")), "0\n1\n2\n") << "Ausgabe gelesen: " << lesen;
  }
  ::close(offen);
}

// A shell command as a start order.
Startauftrag Schale(const std::string& befehl, std::vector<std::string> argumente = {}) {
  Startauftrag a;
  a.Programm = "/bin/sh";
  a.Argumente = {"-c", befehl, "sh"};
  a.Argumente.insert(a.Argumente.end(), argumente.begin(), argumente.end());
  return a;
}

// Waits until the process is gone (a zombie counts as gone once reaped).
bool WarteBisTot(pid_t pid) {
  return test::WarteBis([&] { return !LebtNoch(pid); }, 10s);
}

TEST(UnterprozessLinux, NachkommenMitSetsidEndenMitDemBaum) {
  // A descendant that left the group (a daemon's setsid) is found by its parent links.
  if (Systemteil() != "linux") GTEST_SKIP() << "Elternverweise aus /proc: nur Linux";
  test::TempOrdner ordner;
  Unterprozess p = Unterprozess::Starte(
      Schale("setsid /bin/sh -c 'echo $$ > \"$0\"; exec sleep 1000' \"$1\" & wait", {(ordner / "pid").string()}));
  const pid_t abgesetzt = std::stoi(WarteAufDatei(ordner / "pid"));
  ASSERT_TRUE(LebtNoch(abgesetzt));
  p.Beende(false, 5s);
  EXPECT_TRUE(WarteBisTot(abgesetzt));
  if (LebtNoch(abgesetzt)) ::kill(abgesetzt, SIGKILL);
}

TEST(UnterprozessLinux, WaisenDesBaumsEndenMitIhmWennDerProzessSieSammelt) {
  // The child ends at once and leaves two processes behind, one in its group and one
  // with a session of its own; both become this process's children and end with the tree.
  if (Systemteil() != "linux") GTEST_SKIP() << "PR_SET_CHILD_SUBREAPER: nur Linux";
  test::TempOrdner ordner;
  const fs::path a = ordner / "a", b = ordner / "b";
  test::Kind sammler([&] {
    SammleWaisen();
    Unterprozess p = Unterprozess::Starte(
        Schale("sleep 1000 & echo $! > \"$1.neu\"; mv \"$1.neu\" \"$1\"; "
               "setsid /bin/sh -c 'echo $$ > \"$0.neu\"; mv \"$0.neu\" \"$0\"; exec sleep 1000' \"$2\" & exit 0",
               {a.string(), b.string()}));
    test::WarteBis([&] { return !p.Laeuft(); }, 10s);
    const pid_t erste = std::stoi(WarteAufDatei(a)), zweite = std::stoi(WarteAufDatei(b));
    if (!LebtNoch(erste) || !LebtNoch(zweite)) return 2;
    p.Beende(false, 5s);
    return WarteBisTot(erste) && WarteBisTot(zweite) ? 0 : 1;
  });
  EXPECT_EQ(sammler.Warte().code, 0);
}

// The launcher's side on a terminal: a forked child leads the terminal's session (as
// a shell's foreground job does) and starts the product with Terminal set.
int AmTerminal(const Startauftrag& auftrag, const std::function<int(Unterprozess&)>& pruefe) {
  Startauftrag a = auftrag;
  a.Terminal = true;
  Unterprozess p = Unterprozess::Starte(a);
  for (int i = 0; i < 400 && p.Laeuft(); ++i) p.WarteAufEnde(50ms, {});
  if (p.Laeuft()) return 90;  // stopped at the terminal, or it never got the line
  // Back in the launcher's hands, so that its shell (or the launcher itself) reads on.
  if (::tcgetpgrp(0) != ::getpgrp()) return 91;
  return pruefe(p);
}

TEST(UnterprozessAmTerminalLinux, LiestUndStelltDasTerminalWieDirektGestartet) {
  // In the background the product's first setting of the terminal or read of it would stop it.
  test::Pseudoterminal terminal;
  test::Kind& kind = terminal.Starte([] {
    return AmTerminal(Schale("stty -echo; echo bereit; read zeile; stty echo; echo \"gelesen:$zeile\""),
                      [](Unterprozess& p) { return p.Exitcode() == 0 ? 0 : 92; });
  });
  ASSERT_TRUE(terminal.WarteAuf("bereit")) << terminal.Gelesen();
  terminal.Tippe("hallo\n");
  EXPECT_TRUE(terminal.WarteAuf("gelesen:hallo")) << terminal.Gelesen();
  EXPECT_EQ(kind.Warte().code, 0) << terminal.Gelesen();
  // Not echoed: the product's "stty -echo" took effect on the terminal.
  const std::string& gelesen = terminal.Gelesen();
  EXPECT_EQ(gelesen.find("hallo"), gelesen.rfind("hallo")) << gelesen;
}

TEST(UnterprozessAmTerminalLinux, StrgCErreichtNurDasProdukt) {
  // The launcher's side is not interrupted (it would end by the signal: no code); the
  // product decides what Ctrl+C means, and its end by it is told apart.
  struct Fall {
    const char* befehl;
    std::int32_t code;
    bool unterbrochen;
  };
  const std::vector<Fall> faelle{
      {"trap 'echo abgefangen; exit 7' INT; echo bereit; while :; do sleep 1; done", 7, false},
      {"echo bereit; exec sleep 1000", 128 + SIGINT, true},
  };
  for (const Fall& f : faelle) {
    test::Pseudoterminal terminal;
    test::Kind& kind = terminal.Starte([&] {
      return AmTerminal(Schale(f.befehl), [&](Unterprozess& p) {
        return p.Exitcode() == f.code && p.DurchUnterbrechung() == f.unterbrochen ? 0 : 93;
      });
    });
    ASSERT_TRUE(terminal.WarteAuf("bereit")) << f.befehl << terminal.Gelesen();
    terminal.Tippe("\x03");
    EXPECT_EQ(kind.Warte().code, 0) << f.befehl << "\n" << terminal.Gelesen();
  }
}

TEST(UnterprozessAmTerminalLinux, EinAngehaltenesProduktGehtWeiter) {
  // Ctrl+Z stops the product; the launcher stops too (its shell would show one stopped
  // job) and, continued in the foreground, gives the terminal back and continues the
  // product. Here the launcher's group has no shell above it, so its own stop does not
  // happen and it continues the product at once.
  test::Pseudoterminal terminal;
  test::Kind& kind = terminal.Starte([] {
    return AmTerminal(Schale("echo bereit; read zeile; echo \"gelesen:$zeile\""),
                      [](Unterprozess& p) { return p.Exitcode() == 0 ? 0 : 94; });
  });
  ASSERT_TRUE(terminal.WarteAuf("bereit")) << terminal.Gelesen();
  // The line waits in the terminal while the product is stopped.
  terminal.Tippe("\x1aweiter\n");
  EXPECT_TRUE(terminal.WarteAuf("gelesen:weiter")) << terminal.Gelesen();
  EXPECT_EQ(kind.Warte().code, 0) << terminal.Gelesen();
}

}  // namespace
}  // namespace velmar::system
