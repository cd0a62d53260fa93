#include "Plattform/Zeitzone.h"
#include "Plattform/Text.h"
#include "Plattform/Windowshilfe.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

namespace velmar::system {

// The C runtime of Windows reads the zone from the system once: nothing to settle.
void FestigeZeitzone() {}

std::vector<std::string> Kindumgebung(const std::vector<std::string>& ohne) {
  std::vector<std::string> umgebung;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return umgebung;
  for (const wchar_t* eintrag = block; *eintrag != L'\0';) {
    const std::wstring_view text(eintrag);
    // "=C:=C:\..." entries are the shell's per-drive folders, passed on as they are.
    std::string utf8 = windows::Schmal(text);
    eintrag += text.size() + 1;
    const std::string_view name = std::string_view(utf8).substr(0, utf8.find('=', 1));
    if (std::any_of(ohne.begin(), ohne.end(), [&](const std::string& n) { return text::GleichOhneFall(n, name); }))
      continue;
    umgebung.push_back(std::move(utf8));
  }
  FreeEnvironmentStringsW(block);
  return umgebung;
}

}  // namespace velmar::system
