/*
 * Starts real programs through StarteLosgeloest and checks both the answer to the caller and what
 * the program inherits. The program runs on by itself, so it reports through files in a temporary
 * folder that is its working directory, and creates "fertig" last. The tests wait for that file
 * before reading the others. The reports come from /proc as Linux lays it out.
 */
#include "Plattform/Prozess.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::system {
namespace {

TEST(StarteLosgeloest, FalschWennDasSystemNichtStartet) {
  test::TempOrdner ordner;
  test::Schreibe(ordner / "text", "kein Programm");
  // Made executable below, so that the missing interpreter is what stops it, not the file mode.
  test::Schreibe(ordner / "skript", "#!/gibt/es/nicht\n");
  ::chmod((ordner / "skript").c_str(), 0755);
  EXPECT_FALSE(StarteLosgeloest(ordner / "fehlt", {}, ordner.Pfad()));
  EXPECT_FALSE(StarteLosgeloest(ordner / "text", {}, ordner.Pfad()));  // not executable
  EXPECT_FALSE(StarteLosgeloest(ordner / "skript", {}, ordner.Pfad()));  // the interpreter is missing
  EXPECT_FALSE(StarteLosgeloest(ordner.Pfad(), {}, ordner.Pfad()));
  EXPECT_FALSE(StarteLosgeloest("", {}, ordner.Pfad()));
  // The program itself could start; the missing working directory alone has to make the call fail.
  EXPECT_FALSE(StarteLosgeloest("/bin/sh", {"-c", "true"}, ordner / "fehlt"));
}

TEST(StarteLosgeloest, ArgumenteOrdnerUndSignale) {
  test::TempOrdner ordner;
  // The caller blocks and ignores the interrupt, as the launcher does; the program must not inherit that.
  sigset_t signale, vorher;
  // One signal for each state that survives exec: SIGINT is blocked, SIGTERM ignored.
  sigemptyset(&signale);
  sigaddset(&signale, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signale, &vorher);
  const auto alteWirkung = ::signal(SIGTERM, SIG_IGN);
  const bool gestartet = StarteLosgeloest(
      "/bin/sh",
      {"-c", "pwd > ort; printf '%s|' \"$@\" > argumente; grep -E '^Sig(Blk|Ign)' /proc/self/status > signale; "
             "touch fertig",
             "sh", "a b", "", "$HOME", "c"},
      ordner.Pfad());
  ::signal(SIGTERM, alteWirkung);
  // Restored before the first ASSERT, which would leave the test with the changed signals still in
  // force.
  pthread_sigmask(SIG_SETMASK, &vorher, nullptr);
  ASSERT_TRUE(gestartet);

  ASSERT_TRUE(test::WarteBis([&] { return std::filesystem::exists(ordner / "fertig"); }, std::chrono::seconds(10)));
  // canonical resolves symbolic links in the temporary path, as the shell's pwd may report the
  // resolved folder.
  EXPECT_EQ(test::Lies(ordner / "ort"), std::filesystem::canonical(ordner.Pfad()).string() + "\n");
  // The first word after the script, "sh", becomes $0 and is not printed. The blank, the empty
  // argument and the unexpanded $HOME must all arrive as given.
  EXPECT_EQ(test::Lies(ordner / "argumente"), "a b||$HOME|c|");
  // Masks in hex, bit n-1 for signal n; only the standard signals 1 to 31 are the
  // launcher's business (glibc keeps its internal real-time signals to itself).
  const std::string status = test::Lies(ordner / "signale");
  // A missing line yields all bits set, so the check fails rather than passing unnoticed. An
  // inherited block of SIGINT (2) would show as 0x2, an ignored SIGTERM (15) as 0x4000.
  const auto maske = [&](std::string_view name) {
    const auto stelle = status.find(name);
    return stelle == std::string::npos ? ~0ull : std::stoull(status.substr(stelle + name.size()), nullptr, 16);
  };
  EXPECT_EQ(maske("SigBlk:\t") & 0x7fffffffull, 0u) << status;
  EXPECT_EQ(maske("SigIgn:\t") & 0x7fffffffull, 0u) << status;
}

TEST(StarteLosgeloest, NurDieStandardstroemeErreichenDasProgramm) {
  test::TempOrdner ordner;
  test::Schreibe(ordner / "offen", "x");
  // Opened without O_CLOEXEC, so plain inheritance would carry it across exec. The check for at
  // least 3 also catches a failed open.
  const int offen = ::open((ordner / "offen").c_str(), O_RDONLY);  // as a library may open one
  ASSERT_GE(offen, 3);
  ASSERT_TRUE(StarteLosgeloest(
      "/bin/sh", {"-c", "for f in /proc/$$/fd/*; do [ -e \"$f\" ] && echo \"${f##*/}\" >> liste; done; touch fertig"},
      ordner.Pfad()));
  ::close(offen);
  ASSERT_TRUE(test::WarteBis([&] { return std::filesystem::exists(ordner / "fertig"); }, std::chrono::seconds(10)));
  // The test for existence in the script drops the descriptor the shell used to list the folder,
  // which is closed by then.
  EXPECT_EQ(test::Lies(ordner / "liste"), "0\n1\n2\n");
}

}  // namespace
}  // namespace velmar::system
