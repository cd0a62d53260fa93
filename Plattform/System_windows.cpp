/*
 * Answers questions about the machine, the environment, known folders and processes through the
 * Win32 API, and prepares the process's library search and standard streams. Text crosses between
 * the UTF-8 of the callers and the wide strings of the API by the helpers in namespace windows.
 * Most functions stand alone; the exception is the table platzhalter, which SichereStandardstroeme
 * fills without a lock and IstPlatzhalter reads, so the filling belongs before other threads
 * start.
 */
#include "Plattform/System.h"
#include "Plattform/Windowshilfe.h"

#include <windows.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <fcntl.h>
#include <io.h>

#include <cstdlib>
#include <vector>

namespace velmar::system {

std::string_view Systemteil() noexcept { return "win"; }

bool IstArm64() {
  // The system's machine, not the process's: an x64 process runs emulated on Arm too.
  using Abfrage = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
  if (const HMODULE kern = GetModuleHandleW(L"kernel32.dll")) {
    // Looked up at run time, so the program also starts on a Windows whose kernel32 lacks this
    // function; then, or when the call fails, GetNativeSystemInfo below decides.
    if (auto abfrage = reinterpret_cast<Abfrage>(reinterpret_cast<void (*)()>(GetProcAddress(kern, "IsWow64Process2")))) {
      USHORT prozess = 0, maschine = 0;
      if (abfrage(GetCurrentProcess(), &prozess, &maschine)) return maschine == IMAGE_FILE_MACHINE_ARM64;
    }
  }
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64;
}

std::optional<std::string> Umgebung(std::string_view name) {
  const std::wstring breit = windows::Breit(name);
  std::vector<wchar_t> wert(256);
  for (;;) {
    // An empty variable also gives length 0, so an older ERROR_ENVVAR_NOT_FOUND left on this
    // thread would make it look unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD laenge = GetEnvironmentVariableW(breit.c_str(), wert.data(), static_cast<DWORD>(wert.size()));
    if (laenge == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // On success the length excludes the terminating null; when the buffer is too small it
    // includes it. A value of 300 characters first gives 301, the buffer grows to 301, and the
    // second call gives 300. The loop repeats in case the value grew in between.
    if (laenge < wert.size()) return windows::Schmal(std::wstring_view(wert.data(), laenge));
    wert.resize(laenge);
  }
}

namespace {

std::optional<std::filesystem::path> Ordner(REFKNOWNFOLDERID id) {
  wchar_t* pfad = nullptr;
  std::optional<std::filesystem::path> ergebnis;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &pfad)) && pfad != nullptr && *pfad != L'\0')
    ergebnis = windows::AlsPfad(pfad);
  // The shell's string must be freed whether or not the call succeeded; null is allowed. The
  // result holds its own path by now.
  CoTaskMemFree(pfad);
  return ergebnis;
}

}  // namespace

std::filesystem::path Heimordner() {
  if (auto profil = Ordner(FOLDERID_Profile)) return *profil;
  if (auto heim = Umgebung("USERPROFILE"); heim && !heim->empty()) return windows::AlsPfad(windows::Breit(*heim));
  return "C:\\";
}

std::optional<std::filesystem::path> ImSuchpfad(std::string_view name) {
  // Only a bare name may pass: joined to a folder, a name with a drive or a leading separator
  // could replace that folder.
  if (name.empty() || name.find_first_of("\\/:") != std::string_view::npos) return std::nullopt;
  const std::optional<std::string> suchpfad = Umgebung("PATH");
  if (!suchpfad) return std::nullopt;
  // PATH alone, as POSIX does: SearchPathW would look in the working folder first.
  for (std::size_t anfang = 0; anfang <= suchpfad->size();) {
    // Without a further separator find gives npos, and min turns that into the end of the text.
    // For "C:\A;;D:\B" the entries start at 0, 5 and 6; the one at 5 is empty and skipped, and
    // after the last one anfang is 11, past the size of 10, which ends the loop.
    const std::size_t ende = std::min(suchpfad->find(';', anfang), suchpfad->size());
    const std::string ordner = suchpfad->substr(anfang, ende - anfang);
    anfang = ende + 1;
    if (ordner.empty()) continue;
    const std::filesystem::path kandidat =
        windows::AlsPfad(windows::Breit(ordner)) / windows::AlsPfad(windows::Breit(std::string(name) + ".exe"));
    const DWORD art = GetFileAttributesW(windows::Lang(kandidat).c_str());
    if (art != INVALID_FILE_ATTRIBUTES && (art & FILE_ATTRIBUTE_DIRECTORY) == 0) return kandidat;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> EigenerPfad() {
  std::vector<wchar_t> puffer(MAX_PATH);
  for (;;) {
    const DWORD laenge = GetModuleFileNameW(nullptr, puffer.data(), static_cast<DWORD>(puffer.size()));
    if (laenge == 0) return std::nullopt;
    // A full buffer may hold a cut path: try again with a larger one.
    // Started by its long form, the program still names itself plainly.
    if (laenge < puffer.size()) return windows::AlsPfad(windows::Gewoehnlich(std::wstring_view(puffer.data(), laenge)));
    // Doubling from 260 passes this limit at 33280, so the loop ends even if the buffer stays
    // full.
    if (puffer.size() >= 32768) return std::nullopt;
    puffer.resize(puffer.size() * 2);
  }
}

long Prozessnummer() noexcept { return static_cast<long>(GetCurrentProcessId()); }

bool ProzessLebt(long nummer) noexcept {
  if (nummer <= 0) return false;
  const HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(nummer));
  // Access denied: it exists, it only belongs to someone else.
  if (h == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  // A process that has ended can still be opened while someone holds a handle to it, so opening it
  // proves nothing; the exit code decides.
  DWORD code = 0;
  const bool laeuft = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
  CloseHandle(h);
  return laeuft;
}

std::size_t Kerne() noexcept {
  DWORD_PTR prozess = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &prozess, &system) && prozess != 0) {
    std::size_t anzahl = 0;
    // Each round clears the lowest set bit, so the rounds count the processors: 1011 becomes 1010,
    // 1000, 0, which makes 3. A mask of 0, as for a process with threads in several processor
    // groups, goes to the count below instead.
    for (; prozess != 0; prozess &= prozess - 1) ++anzahl;
    return anzahl;
  }
  const DWORD aktiv = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return aktiv > 0 ? aktiv : 1;
}

std::optional<std::filesystem::path> Bekannt(BekannterOrdner ordner) {
  switch (ordner) {
    case BekannterOrdner::LokaleAnwendungsdaten:
      return Ordner(FOLDERID_LocalAppData);
    case BekannterOrdner::Startmenueprogramme:
      return Ordner(FOLDERID_Programs);
    case BekannterOrdner::Desktop:
      return Ordner(FOLDERID_Desktop);
    case BekannterOrdner::Windows:
      return Ordner(FOLDERID_Windows);
  }
  return std::nullopt;
}

// The parameters are ignored in favour of the wide command line. If it cannot be split, the list
// is empty. The pieces lie in one block, so a single LocalFree releases them all, after they have
// been converted.
std::vector<std::string> Argumente(int, char**) {
  int anzahl = 0;
  wchar_t** teile = CommandLineToArgvW(GetCommandLineW(), &anzahl);
  std::vector<std::string> argumente;
  for (int i = 1; teile != nullptr && i < anzahl; ++i) argumente.push_back(windows::Schmal(teile[i]));
  if (teile != nullptr) LocalFree(teile);
  return argumente;
}

void SichereBibliothekssuche() noexcept { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

namespace {
// The null-device handles put in for missing standard handles, by stream number.
HANDLE platzhalter[3] = {nullptr, nullptr, nullptr};
// In the order of the C descriptors 0, 1 and 2, so that one index serves this table, platzhalter
// and the runtime's descriptors.
constexpr DWORD Standardgriffe[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
}  // namespace

void SichereStandardstroeme() noexcept {
  for (int nummer = 0; nummer <= 2; ++nummer) {
    const HANDLE h = GetStdHandle(Standardgriffe[nummer]);
    if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
    // Not inheritable: a child gets it only through the list of handles it is given.
    // ungezählt: the null device, no file.
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    // Without a null device this stream stays missing and the others still get their turn.
    if (nul == INVALID_HANDLE_VALUE) continue;
    SetStdHandle(Standardgriffe[nummer], nul);
    platzhalter[nummer] = nul;
    // The C runtime's descriptor on it too, so that stdio writes go nowhere instead of failing oddly.
    if (_get_osfhandle(nummer) < 0) {
      // A C descriptor owns its handle and closes it with itself, so it gets a duplicate; nul
      // stays valid as the standard handle.
      HANDLE kopie = nullptr;
      if (!DuplicateHandle(GetCurrentProcess(), nul, GetCurrentProcess(), &kopie, 0, FALSE, DUPLICATE_SAME_ACCESS))
        continue;
      const int neu = _open_osfhandle(reinterpret_cast<intptr_t>(kopie), (nummer == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
      if (neu < 0) {
        // No descriptor took the duplicate over, so it is closed by hand here.
        CloseHandle(kopie);
      } else if (neu != nummer) {
        // _dup2 gives the wanted number a handle of its own, so closing neu afterwards releases
        // only the spare descriptor and its duplicate.
        _dup2(neu, nummer);
        _close(neu);
      }
    }
  }
}

// Takes a STD_..._HANDLE value; any other gives false. Comparing with the current standard handle
// makes the answer false again once another handle has been set in place of the null device.
bool IstPlatzhalter(unsigned long welcher) noexcept {
  for (int nummer = 0; nummer <= 2; ++nummer)
    if (Standardgriffe[nummer] == welcher)
      return platzhalter[nummer] != nullptr && GetStdHandle(Standardgriffe[nummer]) == platzhalter[nummer];
  return false;
}

}  // namespace velmar::system
