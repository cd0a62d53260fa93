#include "Plattform/Prozess.h"
#include "Plattform/Windowshilfe.h"
#include "Plattform/Zeitzone.h"

#include <windows.h>

namespace velmar::system {

namespace {

// One argument quoted so that the C runtime's and CommandLineToArgvW's parsing
// give it back exactly: backslashes count only in front of a quote, where each
// is doubled, and the quote itself is escaped.
void HaengeArgumentAn(std::wstring& zeile, const std::wstring& argument) {
  if (!zeile.empty()) zeile += L' ';
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    zeile += argument;
    return;
  }
  zeile += L'"';
  std::size_t schraege = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++schraege;
      continue;
    }
    if (c == L'"') zeile.append(2 * schraege + 1, L'\\');
    else zeile.append(schraege, L'\\');
    schraege = 0;
    zeile += c;
  }
  // The closing quote follows: the backslashes before it are doubled too.
  zeile.append(2 * schraege, L'\\');
  zeile += L'"';
}

// The environment block: "NAME=value" entries, each ended by a zero, and one more.
std::wstring Umgebungsblock() {
  std::wstring block;
  for (const std::string& eintrag : Kindumgebung()) {
    block += windows::Breit(eintrag);
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

}  // namespace

bool StarteLosgeloest(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
                      const std::filesystem::path& arbeitsordner) {
  if (programm.empty()) return false;
  try {
    std::wstring zeile;
    HaengeArgumentAn(zeile, programm.native());
    for (const std::string& argument : argumente) HaengeArgumentAn(zeile, windows::Breit(argument));
    std::wstring umgebung = Umgebungsblock();
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION prozess{};
    // No handle is inherited; the program is named by its path, never searched for.
    const std::wstring ordner = arbeitsordner.empty() ? std::wstring() : arbeitsordner.native();
    if (!CreateProcessW(programm.native().c_str(), zeile.data(), nullptr, nullptr, FALSE,
                        CREATE_UNICODE_ENVIRONMENT, umgebung.data(), ordner.empty() ? nullptr : ordner.c_str(), &start,
                        &prozess))
      return false;
    // Nothing to reap on Windows: the handles go, the process runs on.
    CloseHandle(prozess.hThread);
    CloseHandle(prozess.hProcess);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace velmar::system
