#include "Plattform/Konsole.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

namespace velmar {

namespace {

UINT alteAusgabeseite = 0;

void StelleSeiteWiederHer() {
  if (alteAusgabeseite != 0) SetConsoleOutputCP(alteAusgabeseite);
}

bool HatGriff(DWORD welcher) {
  const HANDLE h = GetStdHandle(welcher);
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// The C runtime's descriptor 0, 1 or 2 on the process's handle, when the runtime
// started without one (a GUI program started from a console).
void Verbinde(int nummer, DWORD welcher, int modus) {
  if (_get_osfhandle(nummer) >= 0 || !HatGriff(welcher)) return;
  const int neu = _open_osfhandle(reinterpret_cast<intptr_t>(GetStdHandle(welcher)), modus | _O_BINARY);
  if (neu < 0) return;
  if (neu != nummer) {
    _dup2(neu, nummer);
    _close(neu);
  }
}

}  // namespace

// A GUI program has no console of its own. Without standard handles (started
// from a console window, not redirected) it attaches to the parent's console;
// handles it was given (redirected streams) are used as they are and never
// replaced by the console's. Output goes out as UTF-8 bytes, unchanged.
void Konsole::AnAufrufer() {
  if (!HatGriff(STD_ERROR_HANDLE) && !HatGriff(STD_OUTPUT_HANDLE)) AttachConsole(ATTACH_PARENT_PROCESS);
  Verbinde(0, STD_INPUT_HANDLE, _O_RDONLY);
  Verbinde(1, STD_OUTPUT_HANDLE, _O_WRONLY);
  Verbinde(2, STD_ERROR_HANDLE, _O_WRONLY);
  for (int nummer = 0; nummer <= 2; ++nummer) _setmode(nummer, _O_BINARY);
  if (GetConsoleWindow() != nullptr) {
    alteAusgabeseite = GetConsoleOutputCP();
    if (alteAusgabeseite != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) std::atexit(StelleSeiteWiederHer);
    else alteAusgabeseite = 0;
  }
}

}  // namespace velmar
