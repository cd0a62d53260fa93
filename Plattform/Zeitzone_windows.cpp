#include "Plattform/Zeitzone.h"
#include "Plattform/Windowshilfe.h"

#include <windows.h>

#include <string_view>

namespace velmar::system {

// The C runtime of Windows reads the zone from the system once: nothing to settle.
void FestigeZeitzone() {}

std::vector<std::string> Kindumgebung() {
  std::vector<std::string> umgebung;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return umgebung;
  for (const wchar_t* eintrag = block; *eintrag != L'\0';) {
    const std::wstring_view text(eintrag);
    // "=C:=C:\..." entries are the shell's per-drive folders, passed on as they are.
    umgebung.push_back(windows::Schmal(text));
    eintrag += text.size() + 1;
  }
  FreeEnvironmentStringsW(block);
  return umgebung;
}

}  // namespace velmar::system
