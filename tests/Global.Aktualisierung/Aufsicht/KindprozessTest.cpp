/*
 * Runs a real child process through Kindprozess and checks what it leaves behind: the exit code,
 * the log file and the tail of entries kept in memory. The usual path is Kind, Starte,
 * WarteAufEnde, then Halte, which logs the end and forgets the exit code. Code that wants the exit
 * code must therefore read it before Halte. Other tests call Zeile directly, without any process,
 * to check the tail, the rotation and writing from several threads.
 */
#include "Global.Aktualisierung/Aufsicht/Kindprozess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>
#include <thread>

#include "Plattform/System.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Testprodukt.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::aktualisierung {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kBom = "\xEF\xBB\xBF";

// The entries of a log file without their time stamps; each stamp must have the form
// "yyyy-MM-dd HH:mm:ss ".
std::vector<std::string> Eintraege(const fs::path& datei) {
  std::string text = test::Lies(datei);
  EXPECT_TRUE(text.starts_with(kBom)) << datei;
  if (text.starts_with(kBom)) text.erase(0, kBom.size());
  std::vector<std::string> eintraege;
  std::istringstream zeilen(text);
  for (std::string zeile; std::getline(zeilen, zeile);) {
    const std::string form = "dddd-dd-dd dd:dd:dd ";
    bool passt = zeile.size() >= form.size();
    for (std::size_t i = 0; passt && i < form.size(); ++i)
      passt = form[i] == 'd' ? std::isdigit(static_cast<unsigned char>(zeile[i])) != 0 : zeile[i] == form[i];
    EXPECT_TRUE(passt) << zeile;
    EXPECT_EQ(zeile.find('\r'), std::string::npos);
    // A line with a bad stamp is kept whole, so the number of entries stays right and the
    // comparison that follows shows the offending text.
    eintraege.push_back(passt ? zeile.substr(form.size()) : zeile);
  }
  return eintraege;
}

// Needed before Halte wherever the end entry or the exit code matters: Halte on a process still
// running kills it and logs no end.
void WarteAufEnde(Kindprozess& k) {
  test::WarteBis([&] { return !k.Laeuft(); }, 10s);
}

struct Kindprozessfall : ::testing::Test {
  // Declared first because log and programm are built from it. GoogleTest makes a new fixture for
  // each test, so no log carries over from one test to the next.
  test::TempOrdner ordner;
  fs::path log = ordner / "studio.log";
  fs::path programm = ordner / "fassung" / "studio";

  Kindprozessfall() {
    fs::create_directories(programm.parent_path());
    fs::copy_file(test::Testprodukt(), programm);
  }
  Kindprozess Kind(std::vector<std::string> argumente, bool eigeneAusgabe = true,
                   std::map<std::string, std::string> umgebung = {}) {
    return Kindprozess(log, "Studio", std::move(argumente), eigeneAusgabe, std::move(umgebung), false);
  }
};

TEST_F(Kindprozessfall, EigeneAusgabeProtokolliertNurStartUndEnde) {
  Kindprozess k = Kind({"--aus", "nicht ins Protokoll", "--code", "1"});
  EXPECT_FALSE(k.Laeuft());
  EXPECT_EQ(k.Exitcode(), std::nullopt);
  k.Starte(programm);
  WarteAufEnde(k);
  EXPECT_FALSE(k.Laeuft());
  EXPECT_EQ(k.Exitcode(), 1);
  // The end is logged here, not when the process exits. The exit code 1 was still readable before
  // this call and is gone after it.
  k.Halte();
  EXPECT_EQ(k.Exitcode(), std::nullopt);
  k.Halte();  // nothing held any more: nothing logged
  const std::vector<std::string> erwartet = {"[Starter] Studio gestartet (" + programm.string() + ").",
                                             "[Starter] Studio endete mit 1."};
  EXPECT_EQ(Eintraege(log), erwartet);
  EXPECT_EQ(k.Protokoll(40), erwartet[0] + "\n" + erwartet[1]);
}

TEST_F(Kindprozessfall, ErfassteAusgabeJedeZeileEinEintrag) {
  Kindprozess k = Kind({"--aus", "eins", "--aus", "zwei", "--fehler", "Fehler!", "--aus", "drei", "--code", "4"},
                       false);
  k.Starte(programm);
  WarteAufEnde(k);
  k.Halte();
  std::vector<std::string> e = Eintraege(log);
  ASSERT_EQ(e.size(), 6u) << k.Protokoll(10);
  EXPECT_EQ(e.front(), "[Starter] Studio gestartet (" + programm.string() + ").");
  EXPECT_EQ(e.back(), "[Starter] Studio endete mit 4.");
  std::vector<std::string> mitte(e.begin() + 1, e.end() - 1);
  // The error line may land anywhere among the output lines, so only the order of the other three
  // is checked. The size of 6 is start, four lines and end.
  std::erase(mitte, "Fehler!");
  EXPECT_EQ(mitte, (std::vector<std::string>{"eins", "zwei", "drei"}));
  EXPECT_EQ(k.Protokoll(200), [&] {
    std::string t;
    for (const auto& z : e) t += (t.empty() ? "" : "\n") + z;
    return t;
  }());
}

TEST_F(Kindprozessfall, ArgumenteUmgebungUndOrdnerDesProgramms) {
  const fs::path zeige = ordner / "zeige";
  Kindprozess k = Kind({"--zeige", zeige.string()}, true, {{"VELMAR_NEUSTART", "/x/studio.neustart.json"}});
  k.Starte(programm);
  WarteAufEnde(k);
  // The folder is compared in resolved form, because the temp path may contain symbolic links that
  // a process's working directory no longer shows.
  EXPECT_EQ(test::Lies(zeige), "--zeige\n" + zeige.string() + "\nordner=" +
                                   fs::canonical(programm.parent_path()).string() +
                                   "\nneustart=/x/studio.neustart.json\n");

  // The restart request as a product makes it: the file the variable names, and code 75.
  const fs::path neustart = ordner / "studio.neustart.json";
  Kindprozess n = Kind({"--neustart", "[\"--neu\"]"}, true, {{"VELMAR_NEUSTART", neustart.string()}});
  n.Starte(programm);
  WarteAufEnde(n);
  EXPECT_EQ(n.Exitcode(), 75);
  EXPECT_EQ(test::Lies(neustart), "[\"--neu\"]");
  EXPECT_EQ(Kindprozess::StarterArgumente(),
            (std::vector<std::string>{"--starter", std::to_string(system::Prozessnummer())}));
}

TEST_F(Kindprozessfall, HalteToetetOhneProtokollUndHaengtNie) {
  Kindprozess k = Kind({"--haenge"});
  k.Haltefrist = 5000ms;
  k.Starte(programm);
  EXPECT_TRUE(k.Laeuft());
  EXPECT_EQ(k.Exitcode(), std::nullopt);
  const auto anfang = std::chrono::steady_clock::now();
  k.Halte();
  // The bound is Haltefrist plus 500 ms of slack.
  EXPECT_LT(std::chrono::steady_clock::now() - anfang, 5500ms);
  EXPECT_FALSE(k.Laeuft());
  EXPECT_EQ(k.Exitcode(), std::nullopt);
  EXPECT_EQ(Eintraege(log).size(), 1u);  // just the start
}

TEST_F(Kindprozessfall, StarteHaeltDenVorigenProzess) {
  Kindprozess k = Kind({"--code", "2"});
  k.Starte(programm);
  WarteAufEnde(k);
  // No Halte in between: the second Starte must itself log the end of the first process before it
  // logs the new start.
  k.Starte(programm);
  WarteAufEnde(k);
  k.Halte();
  const std::string start = "[Starter] Studio gestartet (" + programm.string() + ").";
  EXPECT_EQ(Eintraege(log), (std::vector<std::string>{start, "[Starter] Studio endete mit 2.", start,
                                                       "[Starter] Studio endete mit 2."}));
}

TEST_F(Kindprozessfall, EinVerweigerterStartZaehltWieEinAbsturzMit127) {
  test::Schreibe(ordner / "ohne-recht", "#!/bin/sh\nexit 0\n");
  test::Schreibe(ordner / "skript", "#!/gibt/es/nicht\n");
  // With the right to execute, this script fails because its interpreter is missing, not for the
  // same reason as ohne-recht.
  fs::permissions(ordner / "skript", fs::perms::owner_all, fs::perm_options::add);
  for (const fs::path& p : {ordner / "fehlt", ordner / "ohne-recht", ordner / "skript"}) {
    // Each round expects exactly one entry, so the log of the round before must go. On the first
    // round there is none, which fs::remove accepts.
    fs::remove(log);
    Kindprozess k = Kind({});
    k.Starte(p);
    EXPECT_FALSE(k.Laeuft());
    EXPECT_EQ(k.Exitcode(), Kindprozess::NichtStartbar) << p;
    const std::vector<std::string> e = Eintraege(log);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_TRUE(e[0].starts_with("[Starter] Studio startet nicht: Start von " + p.string() + ": ")) << e[0];
    if (system::AufWindows)  // Windows' own messages end in a full stop; none is added after it.
      EXPECT_FALSE(e[0].ends_with("..")) << "the system's message stands as it is";
    else
      EXPECT_NE(e[0].back(), '.') << "the system's message stands as it is";
    // Halte clears the code but adds no end entry, since no process ever ran.
    k.Halte();
    EXPECT_EQ(k.Exitcode(), std::nullopt);
    EXPECT_EQ(Eintraege(log).size(), 1u);
  }
}

TEST_F(Kindprozessfall, DerSchwanzHaeltDieLetzten200) {
  Kindprozess k = Kind({});
  EXPECT_EQ(k.Protokoll(40), "");
  for (int i = 1; i <= 250; ++i) k.Zeile("Zeile " + std::to_string(i));
  std::string letzte40;
  for (int i = 211; i <= 250; ++i) letzte40 += (i > 211 ? "\n" : "") + ("Zeile " + std::to_string(i));
  EXPECT_EQ(k.Protokoll(40), letzte40);
  const std::string alle = k.Protokoll(500);
  // Of 250 lines the last 200 remain, 51 to 250, joined by 199 line breaks. Asking for 500 gives
  // just these, while the file keeps all 250.
  EXPECT_TRUE(alle.starts_with("Zeile 51\n"));
  EXPECT_EQ(std::count(alle.begin(), alle.end(), '\n'), 199);
  EXPECT_EQ(k.Protokoll(0), "");
  EXPECT_EQ(Eintraege(log).size(), 250u);
}

TEST_F(Kindprozessfall, RotiertErstUeberEinemMebibyte) {
  Kindprozess k = Kind({});
  test::Schreibe(log, std::string(Kindprozess::Rotationsgrenze, 'a'));
  test::Schreibe(fs::path(log.string() + ".1"), "alt");
  // The size is checked before the write. The file sits exactly at the limit, so this entry is
  // appended and takes it over; the next call then moves it to .1, replacing what was there.
  k.Zeile("bleibt");
  EXPECT_GT(fs::file_size(log), Kindprozess::Rotationsgrenze);  // exactly 1 MiB: appended
  EXPECT_EQ(test::Lies(fs::path(log.string() + ".1")), "alt");
  const std::string voll = test::Lies(log);
  k.Zeile("neu");
  EXPECT_EQ(test::Lies(fs::path(log.string() + ".1")), voll);
  EXPECT_EQ(Eintraege(log), std::vector<std::string>{"neu"});  // a fresh file with its mark
}

TEST_F(Kindprozessfall, ZeilenVonVielenFadenBleibenGanz) {
  // Enough text to rotate on the way: the rotation check and the append must see the same file.
  Kindprozess k = Kind({});
  std::vector<std::thread> faeden;
  // The amounts are chosen for exactly one rotation: 8 * 150 entries of 1002 characters, a
  // 20-character stamp and a line break make 1,227,600 bytes, above 1 MiB but below 2. Twice the
  // text would rotate again and replace .1, and the count of 1200 would fail.
  for (int f = 0; f < 8; ++f)
    faeden.emplace_back([&k, f] {
      for (int i = 0; i < 150; ++i) k.Zeile("F" + std::to_string(f) + std::string(1000, 'x'));
    });
  for (auto& t : faeden) t.join();
  std::vector<std::string> alle = Eintraege(fs::path(log.string() + ".1"));
  const std::vector<std::string> neu = Eintraege(log);
  alle.insert(alle.end(), neu.begin(), neu.end());
  EXPECT_EQ(alle.size(), 8u * 150u);
  for (const std::string& z : alle) EXPECT_EQ(z.size(), 1002u) << z.substr(0, 20);
}

TEST_F(Kindprozessfall, EinUnbeschreibbaresProtokollHaeltNichtsAuf) {
  // The log's folder does not exist, so no entry reaches a file. The process must still run, and
  // Protokoll must still answer from memory.
  Kindprozess k(ordner / "fehlt" / "studio.log", "Studio", {"--aus", "hallo", "--code", "0"}, false, {}, false);
  k.Starte(programm);
  WarteAufEnde(k);
  EXPECT_EQ(k.Exitcode(), 0);
  k.Halte();
  EXPECT_EQ(k.Protokoll(3), "[Starter] Studio gestartet (" + programm.string() + ").\nhallo\n[Starter] Studio endete mit 0.");
  EXPECT_FALSE(fs::exists(ordner / "fehlt"));
}

}  // namespace
}  // namespace velmar::aktualisierung
