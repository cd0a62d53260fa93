#include "Testhilfe/Kind.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cwchar>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "Plattform/Befehlszeile.h"
#include "Plattform/Text.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {

namespace {

std::wstring Breit(std::string_view utf8) {
  const std::u16string t = text::ZuUtf16(utf8);
  return std::wstring(t.begin(), t.end());
}

// A handle closed on every path.
struct Griff {
  HANDLE h = nullptr;
  Griff() = default;
  explicit Griff(HANDLE roh) : h(roh == INVALID_HANDLE_VALUE ? nullptr : roh) {}
  Griff(const Griff&) = delete;
  Griff& operator=(const Griff&) = delete;
  ~Griff() { Schliesse(); }
  void Schliesse() noexcept {
    if (h != nullptr) CloseHandle(std::exchange(h, nullptr));
  }
};

// A file the child inherits as one of its standard handles.
HANDLE Erblich(const std::filesystem::path& pfad, DWORD zugriff, DWORD anlage) {
  SECURITY_ATTRIBUTES erben{sizeof erben, nullptr, TRUE};
  const HANDLE h = CreateFileW(pfad.wstring().c_str(), zugriff, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               &erben, anlage, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + pfad.string());
  return h;
}

// This process's environment with the entries of `dazu` on top (they win),
// as the block CreateProcessW takes.
std::wstring Umgebungsblock(const std::vector<std::string>& dazu) {
  std::vector<std::wstring> eintraege;
  for (const auto& neu : dazu) eintraege.push_back(Breit(neu));
  if (wchar_t* block = GetEnvironmentStringsW(); block != nullptr) {
    for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) {
      const std::wstring_view eintrag = e;
      // Entries such as "=C:=C:\..." name a drive's folder; their name starts after the first '='.
      const std::size_t gleich = eintrag.find(L'=', 1);
      const std::wstring_view name = eintrag.substr(0, gleich == std::wstring_view::npos ? eintrag.size() : gleich + 1);
      const bool ersetzt = std::any_of(eintraege.begin(), eintraege.begin() + static_cast<std::ptrdiff_t>(dazu.size()),
                                       [&](const std::wstring& n) {
                                         return n.size() >= name.size() &&
                                                _wcsnicmp(n.c_str(), name.data(), name.size()) == 0;
                                       });
      if (!ersetzt) eintraege.emplace_back(eintrag);
    }
    FreeEnvironmentStringsW(block);
  }
  std::wstring ergebnis;
  for (const auto& e : eintraege) ergebnis += e + L'\0';
  ergebnis += L'\0';
  return ergebnis;
}

}  // namespace

struct Kind::Zustand {
  Griff prozess;
  Griff rohr;                          // read end of the collected output
  std::string gelesen;                 // read but not yet handed out by LiesZeile
  std::optional<TempOrdner> getrennt;  // the files of Ausgabe::Getrennt
  std::optional<Ende> ende;            // taken by Laeuft

  // Reads one piece into `gelesen`; false at the end.
  bool LiesStueck() {
    if (rohr.h == nullptr) return false;
    char puffer[4096];
    DWORD n = 0;
    if (ReadFile(rohr.h, puffer, sizeof puffer, &n, nullptr) && n > 0) {
      gelesen.append(puffer, n);
      return true;
    }
    rohr.Schliesse();  // ERROR_BROKEN_PIPE: every writer has ended
    return false;
  }
  Ende AlsEnde() const {
    Ende e;
    DWORD code = 0;
    e.code = GetExitCodeProcess(prozess.h, &code) ? static_cast<int>(code) : -1;
    PROCESS_MEMORY_COUNTERS zaehler{};
    if (K32GetProcessMemoryInfo(prozess.h, &zaehler, sizeof zaehler))
      e.spitzeKiB = static_cast<long>(zaehler.PeakWorkingSetSize / 1024);
    return e;
  }
};

// A forked function needs fork(); tests that fork are not built for Windows.
Kind::Kind(const std::function<int()>&, bool) : zustand_(std::make_unique<Zustand>()) {
  throw std::logic_error("Kind: Windows kennt kein fork");
}

Kind::Kind(const Aufruf& aufruf) : zustand_(std::make_unique<Zustand>()) {
  if (aufruf.argumente.empty()) throw std::invalid_argument("Kind: kein Programm");
  using Ausgabe = Aufruf::Ausgabe;
  STARTUPINFOW start{};
  start.cb = sizeof start;
  Griff eingabe, ausgabe, fehler;
  if (aufruf.ausgabe != Ausgabe::Erben) {
    start.dwFlags = STARTF_USESTDHANDLES;
    eingabe.h = Erblich("NUL", GENERIC_READ, OPEN_EXISTING);
    switch (aufruf.ausgabe) {
      case Ausgabe::Erben:
        break;
      case Ausgabe::Sammeln:
      case Ausgabe::NurAusgabe: {
        SECURITY_ATTRIBUTES erben{sizeof erben, nullptr, TRUE};
        HANDLE lesen = nullptr, schreiben = nullptr;
        if (!CreatePipe(&lesen, &schreiben, &erben, 0)) throw std::runtime_error("CreatePipe");
        zustand_->rohr.h = lesen;
        ausgabe.h = schreiben;
        // The child inherits only the writing end.
        SetHandleInformation(lesen, HANDLE_FLAG_INHERIT, 0);
        break;
      }
      case Ausgabe::Getrennt:
        zustand_->getrennt.emplace();
        ausgabe.h = Erblich(*zustand_->getrennt / "aus", GENERIC_WRITE, CREATE_ALWAYS);
        fehler.h = Erblich(*zustand_->getrennt / "fehler", GENERIC_WRITE, CREATE_ALWAYS);
        break;
      case Ausgabe::InDatei:
        ausgabe.h = Erblich(aufruf.datei, FILE_APPEND_DATA, OPEN_ALWAYS);
        break;
    }
    start.hStdInput = eingabe.h;
    start.hStdOutput = ausgabe.h;
    start.hStdError = aufruf.ausgabe == Ausgabe::NurAusgabe ? GetStdHandle(STD_ERROR_HANDLE)
                      : fehler.h != nullptr                 ? fehler.h
                                                            : ausgabe.h;
  }
  const std::vector<std::string> argumente(aufruf.argumente.begin() + 1, aufruf.argumente.end());
  std::wstring zeile = Breit(system::Befehlszeile(aufruf.argumente[0], argumente));
  std::wstring umgebung = Umgebungsblock(aufruf.umgebung);
  const std::wstring ordner = aufruf.ordner.wstring();
  PROCESS_INFORMATION info{};
  // No application name: the system looks the first word up as a shell would (with ".exe").
  // Wine's process start fails now and then with ERROR_INTERNAL_ERROR when the machine
  // is busy, for the very command that starts a moment later: that one error is tried
  // again a few times, any other ends the test.
  DWORD fehlercode = ERROR_SUCCESS;
  for (int versuch = 0; versuch < 6; ++versuch) {
    if (versuch > 0) Sleep(20u << versuch);
    if (CreateProcessW(nullptr, zeile.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, umgebung.data(),
                       ordner.empty() ? nullptr : ordner.c_str(), &start, &info)) {
      fehlercode = ERROR_SUCCESS;
      break;
    }
    fehlercode = GetLastError();
    if (fehlercode != ERROR_INTERNAL_ERROR) break;
  }
  if (fehlercode != ERROR_SUCCESS)
    throw std::runtime_error("cannot start " + aufruf.argumente[0] + ": Fehler " + std::to_string(fehlercode));
  CloseHandle(info.hThread);
  zustand_->prozess.h = info.hProcess;
  // Only the child holds the writing end now: the pipe ends when the child does.
}

Kind::~Kind() {
  if (zustand_->prozess.h == nullptr) return;
  Toete();
  WaitForSingleObject(zustand_->prozess.h, INFINITE);
}

void Kind::Toete() noexcept {
  // The handle keeps the ended process's number: the call cannot hit another process.
  if (zustand_->prozess.h != nullptr) TerminateProcess(zustand_->prozess.h, 1);
}

long Kind::Nummer() const noexcept { return static_cast<long>(GetProcessId(zustand_->prozess.h)); }

bool Kind::Laeuft() {
  if (zustand_->prozess.h == nullptr) return false;
  if (WaitForSingleObject(zustand_->prozess.h, 0) == WAIT_TIMEOUT) return true;
  zustand_->ende = zustand_->AlsEnde();
  zustand_->prozess.Schliesse();
  return false;
}

// Windows has no request to end a console program from outside: it is killed.
void Kind::Beende(std::chrono::milliseconds) noexcept {
  if (zustand_->prozess.h == nullptr) return;
  Toete();
  WaitForSingleObject(zustand_->prozess.h, INFINITE);
  zustand_->prozess.Schliesse();
}

std::optional<std::string> Kind::LiesZeile() {
  for (;;) {
    const auto umbruch = zustand_->gelesen.find('\n');
    if (umbruch != std::string::npos) {
      std::string zeile = zustand_->gelesen.substr(0, umbruch);
      zustand_->gelesen.erase(0, umbruch + 1);
      if (!zeile.empty() && zeile.back() == '\r') zeile.pop_back();
      return zeile;
    }
    if (!zustand_->LiesStueck()) {
      if (zustand_->gelesen.empty()) return std::nullopt;
      return std::exchange(zustand_->gelesen, {});
    }
  }
}

Kind::Ende Kind::Warte() {
  while (zustand_->LiesStueck()) {
  }
  Ende ende;
  if (zustand_->ende) {
    ende = *std::exchange(zustand_->ende, std::nullopt);
  } else {
    if (zustand_->prozess.h == nullptr) throw std::logic_error("Kind::Warte: kein Kind");
    WaitForSingleObject(zustand_->prozess.h, INFINITE);
    ende = zustand_->AlsEnde();
    zustand_->prozess.Schliesse();
  }
  ende.ausgabe = std::exchange(zustand_->gelesen, {});
  if (zustand_->getrennt) {
    ende.ausgabe = Lies(*zustand_->getrennt / "aus");
    ende.fehlerausgabe = Lies(*zustand_->getrennt / "fehler");
  }
  return ende;
}

}  // namespace velmar::test
