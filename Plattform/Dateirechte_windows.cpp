/*
 * Creates owner-only files by handing the access list to the creating call itself, so that the
 * file never exists with wider rights. Writing, flushing and closing follow in that order, and a
 * failure in one of them leads to deleting the file. Whether something is a program is judged by
 * its extension, once IstDatei has accepted it.
 */
#include "Plattform/Dateirechte.h"
#include "Plattform/Naht.h"

#include <windows.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <system_error>

#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Griffzugang.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"
#include "Plattform/Windowshilfe.h"

namespace velmar::dateien {

namespace {

[[noreturn]] void WirfLetzten(std::string_view was) {
  WirfSystemfehler(std::error_code(static_cast<int>(::GetLastError()), std::system_category()), was);
}

// The system allocates the converted descriptor with its local allocator, so LocalFree has to
// release it, not delete.
struct LokalFreigabe {
  void operator()(void* zeiger) const noexcept { ::LocalFree(zeiger); }
};

}  // namespace

// Windows runs any file with the right name; there is no permission to add.
void MacheAusfuehrbar(const fs::path&) {}

void ErstelleGeheim(const fs::path& datei, std::string_view inhalt) {
  // Protected (inherits nothing from the folder), full access for the owner alone.
  PSECURITY_DESCRIPTOR beschreibung = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &beschreibung,
                                                              nullptr))
    WirfLetzten(Bei("Schreiben", datei));
  // The attributes hold a bare pointer to this memory, so it has to outlive the CreateFileW call
  // below.
  const std::unique_ptr<void, LokalFreigabe> besitz(beschreibung);
  SECURITY_ATTRIBUTES attribute{sizeof(SECURITY_ATTRIBUTES), beschreibung, FALSE};
  // CREATE_NEW: an existing file or link is never replaced.
  Deskriptor d = Griffzugang::Von(reinterpret_cast<std::intptr_t>(
      naht::Rufe("Anlegen", datei, INVALID_HANDLE_VALUE, [&] {
        // Share mode 0 keeps others from opening the file until this handle is closed.
        return ::CreateFileW(windows::Lang(datei).c_str(), GENERIC_WRITE, 0, &attribute, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      })));
  if (Griffzugang::Griff(d) == reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE)) {
    Griffzugang::Freigeben(d);
    WirfLetzten(Bei("Schreiben", datei));
  }
  try {
    d.Schreibe(inhalt.data(), inhalt.size(), text::Zitat(dateien::Utf8(datei)));
    if (!naht::Rufe("Festschreiben", datei, FALSE,
                    [&] { return ::FlushFileBuffers(reinterpret_cast<HANDLE>(Griffzugang::Griff(d))); }))
      WirfLetzten(Bei("Festschreiben", datei));
    d.Schliesse(datei);
  } catch (...) {
    // The handle was opened without sharing, so it has to be closed first: DeleteFileW fails while
    // it is open.
    d = Deskriptor();
    naht::Rufe("Entfernen", datei, FALSE, [&] { return ::DeleteFileW(windows::Lang(datei).c_str()); });
    throw;
  }
}

bool IstAusfuehrbar(const fs::path& datei) noexcept {
  try {
    if (!IstDatei(datei)) return false;
    // SETUP.EXE gives ".exe" and counts; a file named just ".exe" has no extension for
    // std::filesystem and does not.
    const std::string endung = text::AsciiKlein(Utf8(datei.extension()));
    return endung == ".exe" || endung == ".com" || endung == ".bat" || endung == ".cmd";
  } catch (...) {
    return false;
  }
}

}  // namespace velmar::dateien
