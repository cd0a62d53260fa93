/*
 * Gives the fault seam its Windows side: orders come from the environment, outcomes become Windows
 * error codes, and trace lines are appended through a handle opened for each. A planned code is
 * set with SetLastError, so the caller's GetLastError finds it as after a real failure. In builds
 * with the seam, ErsetzeAnOrt copies over the target and removes the source in place of a rename.
 */
#include "Plattform/Naht.h"
#include "Plattform/Naht_intern.h"

#include <windows.h>

#include <cstdlib>

#include "Plattform/Fehler.h"
#include "Plattform/Windowshilfe.h"

namespace velmar::naht {

namespace intern {

const bool MitBelegt = true;

std::optional<std::string> NimmUmgebung(const char* name) {
  const std::wstring breit = windows::Breit(name);
  const DWORD laenge = ::GetEnvironmentVariableW(breit.c_str(), nullptr, 0);
  if (laenge == 0) return std::nullopt;
  std::wstring wert(laenge, L'\0');
  // The first call returned the length with the terminating NUL, this one returns it without: for
  // "1" that is 2, then 1. The resize drops the NUL. A variable set to nothing gives 1, then 0,
  // and so an empty string rather than nullopt.
  wert.resize(::GetEnvironmentVariableW(breit.c_str(), wert.data(), laenge));
  ::SetEnvironmentVariableW(breit.c_str(), nullptr);
  // The C runtime keeps a copy of its own.
  ::_wputenv_s(breit.c_str(), L"");
  return windows::Schmal(wert);
}

int Systemcode(fehlernaht::Ausgang ausgang) noexcept {
  switch (ausgang) {
    case fehlernaht::Ausgang::Voll:
      return ERROR_DISK_FULL;
    case fehlernaht::Ausgang::EinAusgabe:
      return ERROR_IO_DEVICE;
    case fehlernaht::Ausgang::Zugriff:
      return ERROR_ACCESS_DENIED;
    case fehlernaht::Ausgang::Belegt:
      return ERROR_SHARING_VIOLATION;
    case fehlernaht::Ausgang::Absturz:
      break;
  }
  return 0;
}

std::string Systemtext(int code) {
  // The text the platform's messages carry, which some write with a full stop and
  // some without: the part both share.
  std::string text;
  // The message is obtained by throwing and catching the platform's own error, so the text matches
  // what callers see in a Fehler.
  try {
    windows::WirfWindowsfehler(static_cast<unsigned long>(code), "");
  } catch (const Fehler& f) {
    text = std::string(f.what()).substr(2);
  }
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

// With FILE_APPEND_DATA and no general write access, each write lands at the end of the file.
// Exceptions from building the path are swallowed, since one leaving a noexcept function would end
// the program.
void HaengeUngezaehltAn(const std::filesystem::path& datei, std::string_view zeile) noexcept {
  try {
    const HANDLE h = ::CreateFileW(windows::Lang(datei).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD geschrieben = 0;
    ::WriteFile(h, zeile.data(), static_cast<DWORD>(zeile.size()), &geschrieben, nullptr);
    ::CloseHandle(h);
  } catch (...) {
  }
}

void EndeSofort(int code) noexcept {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
  ::_exit(code);
}

}  // namespace intern

#if VELMAR_FEHLERNAHT

void SetzeSystemfehler(int code) noexcept { ::SetLastError(static_cast<DWORD>(code)); }

int ErsetzeAnOrt(const std::filesystem::path& von, const std::filesystem::path& nach) noexcept {
  try {
    const DWORD art = ::GetFileAttributesW(windows::Lang(von).c_str());
    if (art == INVALID_FILE_ATTRIBUTES || (art & FILE_ATTRIBUTE_DIRECTORY) != 0) return -1;  // the rename does it
    const HANDLE ein = ::CreateFileW(windows::Lang(von).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ein == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
    int fehler = 0;
    // Share mode 0: the open fails while another handle to `nach` is open for reading or writing.
    // CREATE_ALWAYS empties an existing file at once, so from here on the old content is gone.
    const HANDLE aus = Rufe("Öffnen", nach, INVALID_HANDLE_VALUE, [&] {
      return ::CreateFileW(windows::Lang(nach).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    });
    if (aus == INVALID_HANDLE_VALUE) fehler = static_cast<int>(::GetLastError());
    // Small pieces, each a counted call: a crash between them leaves a torn file.
    static char puffer[1 << 16];
    while (fehler == 0) {
      DWORD gelesen = 0;
      if (!::ReadFile(ein, puffer, sizeof puffer, &gelesen, nullptr)) {
        fehler = static_cast<int>(::GetLastError());
        break;
      }
      // A successful read of 0 bytes is the end of the file.
      if (gelesen == 0) break;
      DWORD geschrieben = 0;
      if (!Rufe("Schreiben", nach, FALSE, [&] { return ::WriteFile(aus, puffer, gelesen, &geschrieben, nullptr); }))
        fehler = static_cast<int>(::GetLastError());
    }
    if (aus != INVALID_HANDLE_VALUE) ::CloseHandle(aus);
    ::CloseHandle(ein);
    // Only after a complete copy, so a failure before this leaves `von` in place. Its handle must
    // be closed first: it was opened without FILE_SHARE_DELETE, and the deletion would fail with a
    // sharing violation.
    if (fehler == 0 && !Rufe("Entfernen", von, FALSE, [&] { return ::DeleteFileW(windows::Lang(von).c_str()); }))
      fehler = static_cast<int>(::GetLastError());
    return fehler;
  } catch (...) {
    // Any positive code makes Ersetzend report failure; -1 would let it go on to the real rename.
    return ERROR_IO_DEVICE;
  }
}

#endif

}  // namespace velmar::naht
