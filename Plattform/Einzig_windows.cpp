#include "Plattform/Einzig.h"
#include "Plattform/Naht.h"

#include <windows.h>

#include <utility>

#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Windowshilfe.h"

namespace velmar {

namespace fs = std::filesystem;

struct Einzig::Griff {
  HANDLE datei = INVALID_HANDLE_VALUE;
  ~Griff() {
    if (datei != INVALID_HANDLE_VALUE) ::CloseHandle(datei);
  }
};

namespace intern {
// The per-user base folder is the user's by its place (the profile); Windows' access
// lists keep other users out of it.
void EigenerOrdner(const fs::path& ordner) { dateien::ErstelleOrdner(ordner); }
}  // namespace intern

Einzig::Einzig(std::string name, std::unique_ptr<Griff> griff) : name_(std::move(name)), griff_(std::move(griff)) {}
Einzig::Einzig(Einzig&&) noexcept = default;
Einzig& Einzig::operator=(Einzig&&) noexcept = default;
Einzig::~Einzig() = default;

std::optional<Einzig> Einzig::Versuche(const fs::path& ordner, std::string_view name) {
  intern::PruefeName(name);
  intern::EigenerOrdner(ordner);
  const fs::path pfad = ordner / dateien::Pfad(name);
  // Shared for everything, so that every process can open the file and try the lock;
  // no security attributes, so no program the holder starts inherits the handle.
  auto griff = std::make_unique<Griff>();
  griff->datei = naht::Rufe("Anlegen", pfad, INVALID_HANDLE_VALUE, [&] {
    return ::CreateFileW(windows::Lang(pfad).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  });
  if (griff->datei == INVALID_HANDLE_VALUE) windows::WirfWindowsfehler(::GetLastError(), "Öffnen von „" + dateien::Utf8(pfad) + "“");
  // The file itself is never removed (see POSIX): the lock is on its first byte, per handle.
  OVERLAPPED stelle{};
  if (!::LockFileEx(griff->datei, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &stelle)) {
    const DWORD fehler = ::GetLastError();
    if (fehler == ERROR_LOCK_VIOLATION || fehler == ERROR_IO_PENDING) return std::nullopt;
    windows::WirfWindowsfehler(fehler, "Sperren von „" + dateien::Utf8(pfad) + "“");
  }
  return Einzig(std::string(name), std::move(griff));
}

}  // namespace velmar
