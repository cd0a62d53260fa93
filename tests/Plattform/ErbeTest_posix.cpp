// Programs the launcher starts get their standard streams and nothing else, even a
// descriptor that was opened without close-on-exec.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "Plattform/Prozess.h"
#include "Plattform/Unterprozess.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An open descriptor on a file named like a lock, inheritable.
class Erbstueck {
 public:
  explicit Erbstueck(const fs::path& datei) : nummer_(::open(datei.c_str(), O_RDWR | O_CREAT, 0600)) {}
  ~Erbstueck() { ::close(nummer_); }
  // The destructor closes the number, so a copy would close it twice, and the second close could
  // hit a descriptor opened in between.
  Erbstueck(const Erbstueck&) = delete;
  Erbstueck& operator=(const Erbstueck&) = delete;
  bool Offen() const { return nummer_ >= 0; }

 private:
  int nummer_;
};

TEST(Erbe, KinderBekommenNurIhreStandardstroeme) {
  test::TempOrdner ordner;
  const Erbstueck erbstueck(ordner / "erbstueck.sperre");
  ASSERT_TRUE(erbstueck.Offen());
  // /proc/self is the ls process itself, so a descriptor leaked into the shell passes on to ls and
  // shows up as a link to its file's path.
  const std::string liste = "ls -l /proc/self/fd/ > " + (ordner / "fds").string();

  system::Startauftrag auftrag;
  auftrag.Programm = "/bin/sh";
  auftrag.Argumente = {"-c", liste};
  auto beobachtet = system::Unterprozess::Starte(auftrag);
  test::WarteBis([&] { return !beobachtet.Laeuft(); }, 5s);
  // Exit code 0 proves the list was written; an empty one would pass the search below unnoticed.
  EXPECT_EQ(beobachtet.Exitcode(), 0);
  EXPECT_EQ(test::Lies(ordner / "fds").find("erbstueck"), std::string::npos) << test::Lies(ordner / "fds");

  // The first list must go, or the wait below would end at once on the old file.
  fs::remove(ordner / "fds");
  // The redirection creates its file before ls has written anything, so the list grows in
  // "fds.neu" and mv makes "fds" appear only when complete.
  ASSERT_TRUE(system::StarteLosgeloest("/bin/sh", {"-c", liste + ".neu; mv " + (ordner / "fds.neu").string() + " " +
                                                             (ordner / "fds").string()},
                                       ordner.Pfad()));
  ASSERT_TRUE(test::WarteBis([&] { return fs::exists(ordner / "fds"); }, 5s));
  EXPECT_EQ(test::Lies(ordner / "fds").find("erbstueck"), std::string::npos) << test::Lies(ordner / "fds");
}

}  // namespace
}  // namespace velmar
