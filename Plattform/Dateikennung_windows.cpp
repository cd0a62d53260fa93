#include <windows.h>

#include "Plattform/Dateikennung.h"
#include "Plattform/Windowshilfe.h"

namespace velmar::dateien {

std::optional<Dateikennung> KennungVon(const std::filesystem::path& pfad) noexcept {
  // Opened for no access at all, only to read its attributes; sharing everything,
  // so a running program's file can be looked at too. Folders need the backup flag.
  const HANDLE datei = ::CreateFileW(windows::Lang(pfad).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (datei == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool gelesen = ::GetFileInformationByHandle(datei, &info) != 0;
  ::CloseHandle(datei);
  if (!gelesen) return std::nullopt;
  return Dateikennung{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace velmar::dateien
