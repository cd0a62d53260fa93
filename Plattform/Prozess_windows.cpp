#include "Plattform/Prozess.h"
#include "Plattform/Befehlszeile.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Windowshilfe.h"
#include "Plattform/Zeitzone.h"

#include <windows.h>

namespace velmar::system {

namespace {

// The environment block: "NAME=value" entries, each ended by a zero, and one more.
std::wstring Umgebungsblock(const std::vector<std::string>& ohne) {
  std::wstring block;
  for (const std::string& eintrag : Kindumgebung(ohne)) {
    block += windows::Breit(eintrag);
    block += L'\0';
  }
  if (block.empty()) block += L'\0';
  block += L'\0';
  return block;
}

}  // namespace

bool StarteLosgeloest(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
                      const std::filesystem::path& arbeitsordner, const std::vector<std::string>& ohne) {
  if (programm.empty()) return false;
  try {
    std::wstring zeile = windows::Breit(Befehlszeile(dateien::Utf8(programm), argumente));
    std::wstring umgebung = Umgebungsblock(ohne);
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
