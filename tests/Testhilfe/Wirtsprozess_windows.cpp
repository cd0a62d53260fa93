#include "Testhilfe/Wirtsprozess.h"

#include <windows.h>

#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "Plattform/Befehlszeile.h"
#include "Plattform/Pfadtext.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::test {

namespace {

namespace fs = std::filesystem;

// Wine's own exports of kernel32, which Windows itself lacks.
template <class Funktion>
Funktion WineFunktion(const char* name) {
  const HMODULE kern = GetModuleHandleW(L"kernel32.dll");
  // Null on plain Windows, where the export is missing; the callers test for that before they
  // call.
  return reinterpret_cast<Funktion>(reinterpret_cast<void (*)()>(GetProcAddress(kern, name)));
}

// The Windows name of a host path, e.g. "Z:\bin\sh" for "/bin/sh".
std::optional<std::wstring> DosPfad(const char* unix) {
  using Abfrage = wchar_t*(__cdecl*)(const char*);
  static const auto abfrage = WineFunktion<Abfrage>("wine_get_dos_file_name");
  if (abfrage == nullptr) return std::nullopt;
  wchar_t* dos = abfrage(unix);
  if (dos == nullptr) return std::nullopt;
  std::wstring ergebnis(dos);
  // The string lies on the process heap, so it is copied first and then given back with HeapFree.
  HeapFree(GetProcessHeap(), 0, dos);
  return ergebnis;
}

// For sh: in single quotes, each quote closed, escaped and reopened.
std::string Zitiert(std::string_view text) {
  std::string ergebnis = "'";
  // For example it's becomes 'it'\''s', which sh reads back as the same four characters.
  for (char c : text) ergebnis += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return ergebnis + "'";
}

// A letter, a colon and a slash of either kind: "C:/x" counts, "C:x" and "/bin/sh" do not.
bool IstWindowsPfad(std::string_view a) {
  const auto buchstabe = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  return a.size() >= 3 && buchstabe(a[0]) && a[1] == ':' && (a[2] == '\\' || a[2] == '/');
}

std::string HostPfad(const fs::path& pfad) {
  auto unix = UnixPfad(pfad);
  if (!unix) throw std::runtime_error("no host path for " + dateien::Utf8(pfad));
  return *unix;
}

std::string Wirtssuchpfad() {
  if (const char* eigen = std::getenv("VELMAR_WIRTSPFAD"); eigen != nullptr && *eigen != '\0') return eigen;
  return "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
}

// Starts the host's sh on a script file; Wine's handle of the process is of no use.
void StarteSkript(const fs::path& skript) {
  static const auto sh = DosPfad("/bin/sh");
  if (!sh) throw std::runtime_error("no /bin/sh on the host");
  std::wstring zeile = dateien::Pfad(system::Befehlszeile("sh", {HostPfad(skript)})).wstring();
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION prozess{};
  // CreateProcessW may write into the command line, so it needs a mutable buffer.
  if (!CreateProcessW(sh->c_str(), zeile.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &prozess))
    throw std::runtime_error("cannot start the host's /bin/sh: error " + std::to_string(GetLastError()));
  CloseHandle(prozess.hThread);
  CloseHandle(prozess.hProcess);
}

// Waits until the file exists; false when the time is up.
bool WarteAufDatei(const fs::path& datei, std::chrono::milliseconds hoechstens) {
  return test::WarteBis(
      [&] {
        std::error_code fehler;
        return fs::exists(datei, fehler);
      },
      hoechstens);
}

}  // namespace

std::optional<std::string> UnixPfad(const fs::path& pfad) {
  using Abfrage = char*(__cdecl*)(const wchar_t*);
  static const auto abfrage = WineFunktion<Abfrage>("wine_get_unix_file_name");
  if (abfrage == nullptr) return std::nullopt;
  const fs::path absolut = fs::absolute(pfad);
  if (char* unix = abfrage(absolut.c_str()); unix != nullptr) {
    std::string ergebnis(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return ergebnis;
  }
  // Wine names only paths whose folders exist: the nearest existing one, then the rest.
  if (!absolut.has_relative_path()) return std::nullopt;
  // If just C:\a exists, C:\a\b\c asks for C:\a\b and that for C:\a; b and c are appended on the
  // way back. The root ends the recursion.
  auto oben = UnixPfad(absolut.parent_path());
  if (!oben) return std::nullopt;
  return *oben + (oben->ends_with('/') ? "" : "/") + dateien::Utf8(absolut.filename());
}

Wirtsprozess::Wirtsprozess(const std::vector<std::string>& argumente, const fs::path& ordner) {
  if (argumente.empty()) throw std::invalid_argument("Wirtsprozess: no program");
  if (!UnixPfad(ordner_.Pfad())) throw std::runtime_error("host programs run only under Wine");
  std::string aufruf;
  for (const auto& a : argumente) {
    aufruf += (aufruf.empty() ? "" : " ") + Zitiert(IstWindowsPfad(a) ? HostPfad(dateien::Pfad(a)) : a);
    befehl_ += (befehl_.empty() ? "" : " ") + a;
  }
  const std::string hier = HostPfad(ordner_.Pfad()) + "/";
  const std::string wo = ordner.empty() ? "/" : HostPfad(ordner);
  // The program in the background, so that its number is known for Beende; the
  // exit code renamed into place, so that it is never read half written.
  const std::string skript = "PATH=" + Zitiert(Wirtssuchpfad()) + "; export PATH\n" +
                             "(cd " + Zitiert(wo) + " && exec " + aufruf + ") </dev/null >" +
                             Zitiert(hier + "ausgabe") + " 2>&1 &\n" +
                             "echo $! >" + Zitiert(hier + "pid.teil") + " && mv " + Zitiert(hier + "pid.teil") + " " +
                             Zitiert(hier + "pid") + "\n" +
                             "wait $!\n" +
                             "echo $? >" + Zitiert(hier + "code.teil") + " && mv " + Zitiert(hier + "code.teil") + " " +
                             Zitiert(hier + "code") + "\n";
  // In the script exec replaces the subshell by the program, so $! is the program's own number and
  // a signal reaches it, not a shell around it. If cd fails, the program does not start and the
  // failure arrives as the exit code.
  Schreibe(ordner_ / "lauf.sh", skript);
  StarteSkript(ordner_ / "lauf.sh");
}

Wirtsprozess::~Wirtsprozess() {
  if (Laeuft()) Beende();
}

bool Wirtsprozess::Laeuft() const {
  std::error_code fehler;
  return !code_ && !fs::exists(ordner_ / "code", fehler);
}

bool Wirtsprozess::WarteAufCode(std::chrono::milliseconds hoechstens) const {
  return code_ || WarteAufDatei(ordner_ / "code", hoechstens);
}

// Gives up silently when no number appears within ten seconds. The kill runs in a shell of its own
// that is not waited for, so the callers wait for the exit code afterwards.
void Wirtsprozess::Signal(const char* signal) const {
  // The number comes a moment after the start.
  if (!WarteAufDatei(ordner_ / "pid", std::chrono::seconds(10))) return;
  std::string pid = Lies(ordner_ / "pid");
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == '\r')) pid.pop_back();
  const fs::path skript = ordner_ / (std::string("signal-") + signal + ".sh");
  Schreibe(skript, "kill -" + std::string(signal) + " " + pid + " 2>/dev/null\n");
  StarteSkript(skript);
}

Befehlsausgabe Wirtsprozess::Warte(std::chrono::milliseconds hoechstens) {
  if (!WarteAufCode(hoechstens)) {
    // A limit of 0 skips SIGTERM and goes straight to SIGKILL. The message counts whole seconds,
    // so 1500 ms reads as 1 s.
    Beende(std::chrono::milliseconds(0));
    throw std::runtime_error(befehl_ + ": did not end on the host within " +
                             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(hoechstens).count()) +
                             " s; killed");
  }
  // Kept after the first reading, so a second Warte needs no new look. The output is read after
  // the code exists, when the program itself has ended.
  if (!code_) code_ = std::stoi(Lies(ordner_ / "code"));
  return {*code_, Lies(ordner_ / "ausgabe")};
}

// The destructor calls this, so exceptions from the file work end here.
void Wirtsprozess::Beende(std::chrono::milliseconds frist) noexcept {
  try {
    if (!Laeuft()) return;
    if (frist.count() > 0) {
      Signal("TERM");
      if (WarteAufCode(frist)) return;
    }
    Signal("KILL");
    WarteAufCode(std::chrono::seconds(5));
  } catch (const std::exception&) {
    // Nothing more can be done for a host process out of reach.
  }
}

}  // namespace velmar::test
