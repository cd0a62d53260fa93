#include "Testhilfe/Signal.h"

#include <windows.h>

namespace velmar::test {

std::string_view Name(Signal signal) noexcept {
  switch (signal) {
    case Signal::Beenden:
      return "Beenden";
    case Signal::Unterbrechen:
      return "Unterbrechen";
    case Signal::Auflegen:
      return "Auflegen";
    case Signal::Toeten:
      break;
  }
  return "TerminateProcess";
}

// Windows ends a process from outside only without notice (TerminateProcess); the
// requests that a program could handle have no form for another process here.
bool Sende(long prozess, Signal signal) noexcept {
  if (signal != Signal::Toeten || prozess <= 0) return false;
  const HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(prozess));
  if (h == nullptr) return false;
  const bool ok = TerminateProcess(h, 1) != 0;
  CloseHandle(h);
  return ok;
}

}  // namespace velmar::test
