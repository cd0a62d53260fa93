#include "Plattform/Lesewache.h"

#include <windows.h>

#include "Plattform/Griffzugang.h"

namespace velmar::dateien {

namespace {
HANDLE Handle(std::intptr_t griff) noexcept { return reinterpret_cast<HANDLE>(griff); }
}  // namespace

bool Lesewache::KannHaengen(const Deskriptor& datei) noexcept {
  // Only a file of a redirector (SMB, WebDAV, a mapped drive) has a remote protocol;
  // the call fails for a file on a local volume.
  FILE_REMOTE_PROTOCOL_INFO protokoll{};
  return ::GetFileInformationByHandleEx(Handle(Griffzugang::Griff(datei)), FileRemoteProtocolInfo, &protokoll,
                                        sizeof protokoll) != FALSE;
}

}  // namespace velmar::dateien

namespace velmar::dateien::intern {

std::intptr_t EigenerFaden() noexcept {
  HANDLE faden = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &faden,
                         THREAD_TERMINATE, FALSE, 0))
    return 0;
  return reinterpret_cast<std::intptr_t>(faden);
}

void GibFadenFrei(std::intptr_t faden) noexcept {
  if (faden != 0) ::CloseHandle(Handle(faden));
}

// The redirector ends a synchronous read it is waiting on when asked; where it cannot
// (ERROR_NOT_FOUND, or a driver that ignores it) the worker waits for the system.
void BrichAb(std::intptr_t faden) noexcept {
  if (faden != 0) ::CancelSynchronousIo(Handle(faden));
}

// Windows does not fork.
void BeiAbspaltung(void (*)(), void (*)(), void (*)()) noexcept {}

}  // namespace velmar::dateien::intern
