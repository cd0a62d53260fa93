#include <windows.h>

#include <optional>
#include <string>

#include "Bildschirm.h"
#include "Plattform/Text.h"

namespace velmar::test {

// Wine starts a host program given by its host path; its exit code comes back.
std::optional<int> Shell(const std::string& befehl) {
  const std::u16string breit = text::ZuUtf16("/bin/sh -c \"" + befehl + "\"");
  std::wstring zeile(breit.begin(), breit.end());
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION prozess{};
  if (!CreateProcessW(L"/bin/sh", zeile.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &prozess))
    return std::nullopt;
  WaitForSingleObject(prozess.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(prozess.hProcess, &code);
  CloseHandle(prozess.hThread);
  CloseHandle(prozess.hProcess);
  return static_cast<int>(code);
}

}  // namespace velmar::test
