#include "Testhilfe/Kind.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "Testhilfe/TempOrdner.h"

extern char** environ;

namespace velmar::test {

struct Kind::Zustand {
  pid_t pid = -1;
  int rohr = -1;                           // read end of the collected output
  std::string gelesen;                     // read but not yet handed out by LiesZeile
  std::optional<TempOrdner> getrennt;      // the files of Ausgabe::Getrennt
  std::optional<Ende> ende;                // reaped by Laeuft

  ~Zustand() {
    if (rohr >= 0) ::close(rohr);
  }
  // Reads one piece into `gelesen`; false at the end.
  bool LiesStueck() {
    if (rohr < 0) return false;
    char puffer[4096];
    for (;;) {
      const ssize_t n = ::read(rohr, puffer, sizeof puffer);
      if (n > 0) {
        gelesen.append(puffer, static_cast<std::size_t>(n));
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      ::close(rohr);
      rohr = -1;
      return false;
    }
  }
  Ende AlsEnde(int status, const rusage& nutzung) const {
    Ende e;
    e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    e.spitzeKiB = nutzung.ru_maxrss;
    return e;
  }
};

namespace {

// Frees the spawn attributes and file actions on every path.
struct Startangaben {
  posix_spawn_file_actions_t aktionen;
  posix_spawnattr_t attribute;
  Startangaben() {
    posix_spawn_file_actions_init(&aktionen);
    posix_spawnattr_init(&attribute);
  }
  ~Startangaben() {
    posix_spawn_file_actions_destroy(&aktionen);
    posix_spawnattr_destroy(&attribute);
  }
  Startangaben(const Startangaben&) = delete;
  Startangaben& operator=(const Startangaben&) = delete;
};

std::vector<std::string> Umgebung(const std::vector<std::string>& zusaetzlich) {
  std::vector<std::string> env(zusaetzlich);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view eintrag = *e;
    const auto name = eintrag.substr(0, eintrag.find('=') + 1);
    bool ersetzt = false;
    for (const auto& neu : zusaetzlich) ersetzt = ersetzt || neu.starts_with(name);
    if (!ersetzt) env.emplace_back(eintrag);
  }
  return env;
}

std::vector<char*> Zeiger(std::vector<std::string>& texte) {
  std::vector<char*> zeiger;
  for (std::string& t : texte) zeiger.push_back(t.data());
  zeiger.push_back(nullptr);
  return zeiger;
}

}  // namespace

Kind::Kind(const std::function<int()>& arbeit, bool stumm) : zustand_(std::make_unique<Zustand>()) {
  zustand_->pid = ::fork();
  if (zustand_->pid < 0) throw std::runtime_error("fork");
  if (zustand_->pid > 0) return;
  if (stumm) {
    const int leer = ::open("/dev/null", O_WRONLY);
    if (leer >= 0) ::dup2(leer, 2);
  }
  int code = 2;
  try {
    code = arbeit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "unbekannte Ausnahme\n");
  }
  // Never back into the caller's code, and none of the parent's exit handlers.
  ::_exit(code);
}

Kind::Kind(const Aufruf& aufruf) : zustand_(std::make_unique<Zustand>()) {
  if (aufruf.argumente.empty()) throw std::invalid_argument("Kind: kein Programm");
  using Ausgabe = Aufruf::Ausgabe;
  Startangaben angaben;
  int rohr[2] = {-1, -1};
  const bool sammeln = aufruf.ausgabe == Ausgabe::Sammeln || aufruf.ausgabe == Ausgabe::NurAusgabe;
  if (sammeln && ::pipe2(rohr, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (aufruf.ausgabe != Ausgabe::Erben)
    posix_spawn_file_actions_addopen(&angaben.aktionen, 0, "/dev/null", O_RDONLY, 0);
  std::string aus, fehler;
  switch (aufruf.ausgabe) {
    case Ausgabe::Erben:
      break;
    case Ausgabe::Sammeln:
      posix_spawn_file_actions_adddup2(&angaben.aktionen, rohr[1], 2);
      [[fallthrough]];
    case Ausgabe::NurAusgabe:
      posix_spawn_file_actions_adddup2(&angaben.aktionen, rohr[1], 1);
      break;
    case Ausgabe::Getrennt:
      zustand_->getrennt.emplace();
      aus = (*zustand_->getrennt / "aus").string();
      fehler = (*zustand_->getrennt / "fehler").string();
      posix_spawn_file_actions_addopen(&angaben.aktionen, 1, aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      posix_spawn_file_actions_addopen(&angaben.aktionen, 2, fehler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      break;
    case Ausgabe::InDatei:
      aus = aufruf.datei.string();
      posix_spawn_file_actions_addopen(&angaben.aktionen, 1, aus.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      posix_spawn_file_actions_adddup2(&angaben.aktionen, 1, 2);
      break;
  }
  const std::string ordner = aufruf.ordner.string();
  if (!ordner.empty()) posix_spawn_file_actions_addchdir_np(&angaben.aktionen, ordner.c_str());

  // Tests block or ignore the interrupt signals; the program starts as from a shell.
  sigset_t leer, alle;
  sigemptyset(&leer);
  sigfillset(&alle);
  posix_spawnattr_setsigmask(&angaben.attribute, &leer);
  posix_spawnattr_setsigdefault(&angaben.attribute, &alle);
  posix_spawnattr_setflags(&angaben.attribute, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argumente = aufruf.argumente;
  std::vector<std::string> umgebung = Umgebung(aufruf.umgebung);
  std::vector<char*> argv = Zeiger(argumente), envp = Zeiger(umgebung);
  const int start =
      posix_spawnp(&zustand_->pid, argv[0], &angaben.aktionen, &angaben.attribute, argv.data(), envp.data());
  if (rohr[1] >= 0) ::close(rohr[1]);
  zustand_->rohr = rohr[0];
  if (start != 0) {
    zustand_->pid = -1;
    throw std::runtime_error("cannot start " + aufruf.argumente[0] + ": " + std::strerror(start));
  }
}

Kind::~Kind() {
  if (zustand_->pid <= 0) return;
  Toete();
  while (::waitpid(zustand_->pid, nullptr, 0) == -1 && errno == EINTR) {
  }
}

void Kind::Toete() noexcept {
  // An ended child that is not yet reaped keeps its number: the signal cannot hit another process.
  if (zustand_->pid > 0) ::kill(zustand_->pid, SIGKILL);
}

bool Kind::Laeuft() {
  if (zustand_->pid <= 0) return false;
  int status = 0;
  rusage nutzung{};
  const pid_t ergebnis = ::wait4(zustand_->pid, &status, WNOHANG, &nutzung);
  if (ergebnis != zustand_->pid) return true;
  zustand_->ende = zustand_->AlsEnde(status, nutzung);
  zustand_->pid = -1;
  return false;
}

void Kind::Beende(std::chrono::milliseconds frist) noexcept {
  if (zustand_->pid <= 0) return;
  ::kill(zustand_->pid, SIGTERM);
  const auto ende = std::chrono::steady_clock::now() + frist;
  while (Laeuft() && std::chrono::steady_clock::now() < ende) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (zustand_->pid <= 0) return;
  Toete();
  while (::waitpid(zustand_->pid, nullptr, 0) == -1 && errno == EINTR) {
  }
  zustand_->pid = -1;
}

std::optional<std::string> Kind::LiesZeile() {
  for (;;) {
    const auto umbruch = zustand_->gelesen.find('\n');
    if (umbruch != std::string::npos) {
      std::string zeile = zustand_->gelesen.substr(0, umbruch);
      zustand_->gelesen.erase(0, umbruch + 1);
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
    if (zustand_->pid <= 0) throw std::logic_error("Kind::Warte: kein Kind");
    int status = 0;
    rusage nutzung{};
    pid_t ergebnis = -1;
    while ((ergebnis = ::wait4(zustand_->pid, &status, 0, &nutzung)) == -1 && errno == EINTR) {
    }
    zustand_->pid = -1;
    if (ergebnis == -1) throw std::runtime_error("wait4");
    ende = zustand_->AlsEnde(status, nutzung);
  }
  ende.ausgabe = std::exchange(zustand_->gelesen, {});
  if (zustand_->getrennt) {
    ende.ausgabe = Lies(*zustand_->getrennt / "aus");
    ende.fehlerausgabe = Lies(*zustand_->getrennt / "fehler");
  }
  return ende;
}

}  // namespace velmar::test
