// What the built launcher leaves with the user on Windows, where the known folders
// and the registry ignore the environment: every launcher a test starts in the
// Wine prefix works as the prefix's one user, in "%LOCALAPPDATA%\Velmar", the start
// menu, the desktop and HKEY_CURRENT_USER. The tests that run it there hold the
// resource lock "wine-nutzer" (tests/CMakeLists.txt), one at a time, and begin and
// end with a clean user. Elsewhere every test has a home of its own and nothing is
// cleaned.
#pragma once

namespace velmar::test {

class FrischerNutzer {
 public:
  FrischerNutzer() { Raeume(); }
  ~FrischerNutzer() { Raeume(); }
  FrischerNutzer(const FrischerNutzer&) = delete;
  FrischerNutzer& operator=(const FrischerNutzer&) = delete;

  // Windows: removes the launcher's base folder, the shortcuts of "studio" and the
  // registry keys the launcher writes for itself and for "studio".
  static void Raeume();
};

}  // namespace velmar::test
