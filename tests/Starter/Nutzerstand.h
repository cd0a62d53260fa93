// What the built launcher leaves with the user on Windows, where the known folders
// and the registry ignore the environment: every launcher a test starts in the
// Wine prefix works as the prefix's one user, in "%LOCALAPPDATA%\Velmar", the start
// menu, the desktop and HKEY_CURRENT_USER. The tests that run it there hold the
// user one at a time and begin and end with a clean user: the fixture itself holds
// a lock of the prefix for its life, so a test that uses it waits its turn whatever
// CTest runs beside it (the resource lock "wine-nutzer" of tests/CMakeLists.txt only
// keeps CTest from starting such tests side by side to wait). Elsewhere every test
// has a home of its own: no lock, nothing cleaned.
#pragma once

#include <filesystem>

namespace velmar::test {

// Windows: waits (half a minute at most) until the folder can be moved, that is
// until no process holds it or anything in it any more. Wine lets go of an ended
// process's working folder a moment after its end, so a command that deletes the
// folder right after a product's run could meet it still held. Elsewhere nothing.
void WarteBisFrei(const std::filesystem::path& ordner);

class FrischerNutzer {
 public:
  FrischerNutzer();
  ~FrischerNutzer();
  FrischerNutzer(const FrischerNutzer&) = delete;
  FrischerNutzer& operator=(const FrischerNutzer&) = delete;

  // Windows: removes the launcher's base folder, the shortcuts of "studio" and the
  // registry keys the launcher writes for itself and for "studio".
  static void Raeume();
};

}  // namespace velmar::test
