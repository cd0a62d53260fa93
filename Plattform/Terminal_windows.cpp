#include "Plattform/Terminal.h"

#include <windows.h>

namespace velmar::terminal {

namespace {

// The console screen buffer behind the error stream; nothing for a file or pipe.
bool Konsolenpuffer(CONSOLE_SCREEN_BUFFER_INFO& info) noexcept {
  const HANDLE fehler = ::GetStdHandle(STD_ERROR_HANDLE);
  if (fehler == nullptr || fehler == INVALID_HANDLE_VALUE) return false;
  if (::GetFileType(fehler) != FILE_TYPE_CHAR) return false;
  return ::GetConsoleScreenBufferInfo(fehler, &info) != 0;
}

}  // namespace

bool FehlerstromIstTerminal() noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  return Konsolenpuffer(info);
}

std::optional<int> Spalten() noexcept {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!Konsolenpuffer(info)) return std::nullopt;
  const int spalten = info.srWindow.Right - info.srWindow.Left + 1;
  if (spalten <= 0) return std::nullopt;
  return spalten;
}

}  // namespace velmar::terminal
