#include "Plattform/Einzig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "Plattform/Fehler.h"
#include "Testhilfe/Faden.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A lock name of its own for every test, so parallel test processes never meet.
std::string Name(const char* fall) {
  // Calls with the same text give the same name within the process; the folder test relies on this
  // to find its lock file again.
  return std::string("Velmar.Test.") + fall + "." + std::to_string(::getpid());
}

// A child process that holds the lock until it is killed.
class Halter {
 public:
  explicit Halter(const fs::path& ordner, const std::string& name, const fs::path& zeichen)
      : kind_([ordner, name, zeichen] {
          auto einzig = Einzig::Versuche(ordner, name);
          if (!einzig) return 3;
          test::Schreibe(zeichen, "da");
          // Holds the lock until the test's kill arrives; the alarm ends a holder whose
          // test died first.
          alarm(60);
          for (;;) pause();
          return 0;
        }) {
    test::WarteBis([&] { return fs::exists(zeichen); }, 10s);
  }
  // Kills the holder and waits until it is gone.
  void Toete() {
    kind_.Toete();
    kind_.Warte();
  }

 private:
  test::Kind kind_;
};

TEST(Einzig, SigkillDesHaltersGibtDieSperreSofortFrei) {
  test::TempOrdner ordner;
  const std::string name = Name("kill");
  Halter halter(ordner / "sperren", name, ordner / "zeichen");
  ASSERT_TRUE(fs::exists(ordner / "zeichen"));
  EXPECT_FALSE(Einzig::Versuche(ordner / "sperren", name));
  halter.Toete();
  EXPECT_TRUE(Einzig::Versuche(ordner / "sperren", name));
}

TEST(Einzig, WarteNimmtDieSperreSobaldDerHalterEndet) {
  test::TempOrdner ordner;
  const std::string name = Name("warte");
  Halter halter(ordner / "sperren", name, ordner / "zeichen");
  EXPECT_FALSE(Einzig::Warte(ordner / "sperren", name, 100ms, {}));

  // The holder ends while the wait is on: once this thread sleeps inside it.
  const long wartender = test::EigenerFaden();
  std::thread toeter([&] {
    EXPECT_TRUE(test::WarteBisBlockiert(wartender));
    halter.Toete();
  });
  const auto einzig = Einzig::Warte(ordner / "sperren", name, 20s, {});
  toeter.join();
  EXPECT_TRUE(einzig);
}

TEST(Einzig, SperrdateiNurImEigenenOrdner) {
  // The folder is made for the user alone, the file readable by the user alone,
  // whatever the runtime folder of the environment says.
  test::TempOrdner ordner;
  const fs::path sperren = ordner / "basis" / "sperren";
  {
    auto einzig = Einzig::Versuche(sperren, Name("datei"));
    ASSERT_TRUE(einzig);
    struct stat st {};
    ASSERT_EQ(::stat((sperren / Name("datei")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::lstat(sperren.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
  // A folder others may write into is refused, never used: a lock there could be taken by them.
  fs::permissions(sperren, fs::perms::owner_all | fs::perms::others_write);
  try {
    Einzig::Versuche(sperren, Name("datei"));
    ADD_FAILURE() << "angenommen";
  } catch (const Fehler& fehler) {
    EXPECT_EQ(fehler.Art(), Fehlerart::Zugriff);
  }
}

TEST(Einzig, EigenerOrdnerWirdAngelegtOderAbgelehnt) {
  test::TempOrdner ordner;
  intern::EigenerOrdner(ordner / "neu");
  EXPECT_EQ(fs::status(ordner / "neu").permissions() & fs::perms::all, fs::perms::owner_all);

  fs::create_directory(ordner / "offen");
  fs::permissions(ordner / "offen", fs::perms::owner_all | fs::perms::group_write);
  fs::create_directory_symlink(ordner / "neu", ordner / "link");
  test::Schreibe(ordner / "datei", "x");
  std::vector<fs::path> schlechte{ordner / "offen", ordner / "link", ordner / "datei"};
  if (::geteuid() == 0) {
    // Root can hand a folder to another user, as an attacker would have made it.
    fs::create_directory(ordner / "fremd");
    fs::permissions(ordner / "fremd", fs::perms::owner_all);
    ASSERT_EQ(::chown((ordner / "fremd").c_str(), 65534, 65534), 0);
    schlechte.push_back(ordner / "fremd");
  }
  for (const fs::path& schlecht : schlechte) {
    try {
      intern::EigenerOrdner(schlecht);
      ADD_FAILURE() << schlecht;
    } catch (const Fehler& fehler) {
      EXPECT_EQ(fehler.Art(), Fehlerart::Zugriff) << schlecht;
    }
  }
  // The loosened folder stays as it was: the lock never repairs a place it does not trust.
  EXPECT_NE(fs::status(ordner / "offen").permissions() & fs::perms::group_write, fs::perms::none);
}

}  // namespace
}  // namespace velmar
