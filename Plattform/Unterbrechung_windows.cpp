#include "Plattform/Unterbrechung.h"

#include <windows.h>

#include <mutex>

#include "Plattform/Fehler.h"
#include "Plattform/Windowshilfe.h"

namespace velmar {

namespace {

// The console calls the handler on a thread of its own; it only signals. Once
// installed it stays for the life of the process, so that an interrupt that comes
// while the process winds down cannot end it either (as the blocked signals on POSIX).
std::mutex schutz;
std::stop_source* aktive = nullptr;
// Set when the cancelled flow has wound down (the Unterbrechung goes).
HANDLE ausgelaufen = CreateEventW(nullptr, TRUE, FALSE, nullptr);
// The system ends a process whose console closes once the handler returns, and at
// the latest 5 seconds after the event: the flow gets most of that to stop the
// product's tree and clean up, as after SIGHUP on POSIX, so that the product is never
// left running unsupervised.
constexpr DWORD Auslauffrist = 4000;

BOOL WINAPI BeiKonsolensignal(DWORD art) {
  switch (art) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
      bool warten = false;
      {
        std::lock_guard sperre(schutz);
        if (aktive != nullptr) {
          aktive->request_stop();
          warten = art == CTRL_CLOSE_EVENT;
        }
      }
      if (warten && ausgelaufen != nullptr) WaitForSingleObject(ausgelaufen, Auslauffrist);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

Unterbrechung::Unterbrechung(std::stop_source quelle) : quelle_(std::move(quelle)) {
  {
    std::lock_guard sperre(schutz);
    aktive = &quelle_;
  }
  static const bool eingesetzt = SetConsoleCtrlHandler(BeiKonsolensignal, TRUE) != FALSE;
  if (!eingesetzt) windows::WirfLetztenFehler("SetConsoleCtrlHandler");
}

Unterbrechung::~Unterbrechung() {
  std::lock_guard sperre(schutz);
  if (aktive == &quelle_) {
    aktive = nullptr;
    if (ausgelaufen != nullptr) SetEvent(ausgelaufen);
  }
}

// No waiting thread on Windows: the console's own thread calls the handler.
void Unterbrechung::Warte() {}

}  // namespace velmar
