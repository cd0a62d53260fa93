#include "Plattform/Einzig.h"

#include <windows.h>

#include <utility>

#include "Plattform/Fehler.h"
#include "Plattform/Text.h"

namespace velmar {

struct Einzig::Griff {
  HANDLE mutex = nullptr;
  ~Griff() {
    if (mutex != nullptr) ::CloseHandle(mutex);
  }
};

namespace {

[[noreturn]] void WirfWindowsfehler(DWORD code, const std::string& was) {
  throw Fehler(code == ERROR_ACCESS_DENIED ? Fehlerart::Zugriff : Fehlerart::EinAusgabe,
               was + ": Windows-Fehler " + std::to_string(code));
}

}  // namespace

namespace intern {
// Windows keeps named mutexes in the session's namespace, not in a folder.
std::filesystem::path Sperrordner() { return {}; }
void EigenerOrdner(const std::filesystem::path&) {}
}  // namespace intern

Einzig::Einzig(std::string name, std::unique_ptr<Griff> griff) : name_(std::move(name)), griff_(std::move(griff)) {}
Einzig::Einzig(Einzig&&) noexcept = default;
Einzig& Einzig::operator=(Einzig&&) noexcept = default;
Einzig::~Einzig() = default;

std::optional<Einzig> Einzig::Versuche(std::string_view name) {
  intern::PruefeName(name);
  const std::u16string breit = text::ZuUtf16(name);
  std::wstring wname(breit.begin(), breit.end());
  // No security attributes: the handle is not inherited by programs the holder starts.
  HANDLE mutex = ::CreateMutexW(nullptr, TRUE, wname.c_str());
  const DWORD fehler = ::GetLastError();
  if (mutex == nullptr) {
    // A mutex of that name made in another security context: held all the same.
    if (fehler == ERROR_ACCESS_DENIED) return std::nullopt;
    WirfWindowsfehler(fehler, "CreateMutex „" + std::string(name) + "“");
  }
  auto griff = std::make_unique<Griff>();
  griff->mutex = mutex;
  // The name existed: another holder has it; closing our handle gives up nothing.
  if (fehler == ERROR_ALREADY_EXISTS) return std::nullopt;
  return Einzig(std::string(name), std::move(griff));
}

}  // namespace velmar
