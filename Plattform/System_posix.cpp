#include "Plattform/System.h"

#include <fcntl.h>
#if defined(__linux__)
#include <sched.h>
#endif
#include <pwd.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace velmar::system {

std::string_view Systemteil() noexcept {
#if defined(__APPLE__)
  return "osx";
#else
  return "linux";
#endif
}

bool IstArm64() {
  utsname name{};
  if (uname(&name) != 0) return false;
  const std::string_view maschine = name.machine;
  // uname reports the kernel's architecture, so a 32-bit process on a 64-bit
  // Arm system still sees "aarch64".
  return maschine == "aarch64" || maschine == "arm64" || maschine == "aarch64_be";
}

std::optional<std::string> Umgebung(std::string_view name) {
  const char* wert = std::getenv(std::string(name).c_str());
  if (wert == nullptr) return std::nullopt;
  return std::string(wert);
}

std::filesystem::path Heimordner() {
  if (auto heim = Umgebung("HOME"); heim && !heim->empty()) return *heim;
  std::vector<char> puffer(16384);
  passwd eintrag{};
  passwd* ergebnis = nullptr;
  if (getpwuid_r(getuid(), &eintrag, puffer.data(), puffer.size(), &ergebnis) == 0 && ergebnis != nullptr &&
      ergebnis->pw_dir != nullptr)
    return ergebnis->pw_dir;
  return "/";
}

std::optional<std::filesystem::path> ImSuchpfad(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const std::string suchpfad = Umgebung("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  for (std::size_t anfang = 0; anfang <= suchpfad.size();) {
    const std::size_t ende = std::min(suchpfad.find(':', anfang), suchpfad.size());
    const std::string ordner = suchpfad.substr(anfang, ende - anfang);
    anfang = ende + 1;
    // An empty entry means the working folder, which names no program the launcher trusts.
    if (ordner.empty() || ordner.front() != '/') continue;
    const std::filesystem::path kandidat = std::filesystem::path(ordner) / std::string(name);
    std::error_code fehler;
    if (std::filesystem::is_regular_file(kandidat, fehler) && ::access(kandidat.c_str(), X_OK) == 0) return kandidat;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> EigenerPfad() {
  std::error_code fehler;
  auto pfad = std::filesystem::read_symlink("/proc/self/exe", fehler);
  if (fehler || pfad.empty()) return std::nullopt;
  return pfad;
}

long Prozessnummer() noexcept { return static_cast<long>(getpid()); }

bool ProzessLebt(long nummer) noexcept {
  if (nummer <= 0) return false;
  // EPERM: it exists, it only belongs to someone else.
  return ::kill(static_cast<pid_t>(nummer), 0) == 0 || errno == EPERM;
}

std::size_t Kerne() noexcept {
#if defined(__linux__)
  cpu_set_t menge;
  CPU_ZERO(&menge);
  if (sched_getaffinity(0, sizeof menge, &menge) == 0 && CPU_COUNT(&menge) > 0)
    return static_cast<std::size_t>(CPU_COUNT(&menge));
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

std::vector<std::string> Argumente(int argc, char** argv) {
  if (argc <= 1 || argv == nullptr) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

// The dynamic loader searches only the paths the program names.
void SichereBibliothekssuche() noexcept {}

void SichereStandardstroeme() noexcept {
  // In ascending order: open() takes the lowest free number, which is then the one missing.
  for (int nummer = 0; nummer <= 2; ++nummer) {
    if (::fcntl(nummer, F_GETFD) != -1 || errno != EBADF) continue;
    // ungezählt: the null device, no file.
    const int neu = ::open("/dev/null", O_RDWR);
    if (neu > 2) ::close(neu);
  }
  // A message is an output, never a way to end: a write to a closed pipe then fails
  // with EPIPE, which the writers ignore. Every child is started with the default again.
  ::signal(SIGPIPE, SIG_IGN);
}

bool IstPlatzhalter(unsigned long) noexcept { return false; }

// The folders of Linux and macOS follow from the home and the XDG variables.
std::optional<std::filesystem::path> Bekannt(BekannterOrdner) { return std::nullopt; }

}  // namespace velmar::system
