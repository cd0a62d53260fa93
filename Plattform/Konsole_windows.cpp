#include "Plattform/Konsole.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "Plattform/System.h"

namespace velmar {

namespace {

UINT alteAusgabeseite = 0;

void StelleSeiteWiederHer() {
  if (alteAusgabeseite != 0) SetConsoleOutputCP(alteAusgabeseite);
}

// The null device put in at entry for a missing handle counts as missing here.
bool HatGriff(DWORD welcher) {
  const HANDLE h = GetStdHandle(welcher);
  return h != nullptr && h != INVALID_HANDLE_VALUE && !system::IstPlatzhalter(welcher);
}

// A stream that had only the null device gets the attached console instead.
void AufKonsole(DWORD welcher, const wchar_t* geraet) {
  if (!system::IstPlatzhalter(welcher)) return;
  // ungezählt: the console, no file.
  const HANDLE h = CreateFileW(geraet, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) SetStdHandle(welcher, h);
}

// The C runtime's descriptor 0, 1 or 2 on the process's handle, when the runtime
// started without one (a GUI program started from a console) or on another one.
void Verbinde(int nummer, DWORD welcher, int modus) {
  if (!HatGriff(welcher)) return;
  if (_get_osfhandle(nummer) == reinterpret_cast<intptr_t>(GetStdHandle(welcher))) return;
  // A copy: the runtime owns what it is given, and the process's handle must stay open.
  HANDLE kopie = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(welcher), GetCurrentProcess(), &kopie, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return;
  const int neu = _open_osfhandle(reinterpret_cast<intptr_t>(kopie), modus | _O_BINARY);
  if (neu < 0) {
    CloseHandle(kopie);
    return;
  }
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
  if (!HatGriff(STD_ERROR_HANDLE) && !HatGriff(STD_OUTPUT_HANDLE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    AufKonsole(STD_INPUT_HANDLE, L"CONIN$");
    AufKonsole(STD_OUTPUT_HANDLE, L"CONOUT$");
    AufKonsole(STD_ERROR_HANDLE, L"CONOUT$");
  }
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
