/*
 * Starts a child by fork, turns it into another program by exec where asked, and follows it to its
 * end. Both constructors leave the process id in Zustand, which the other methods share; it
 * becomes -1 once the child has been reaped, and then no signal or wait goes to that number.
 * Output collected through a pipe gathers in `gelesen`, from which LiesZeile takes lines and Warte
 * the rest. Who reaps first decides where the result lies: Laeuft stores it in `ende` for a later
 * Warte, which otherwise waits itself.
 */
#include "Testhilfe/Kind.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <thread>
#include <utility>

#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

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
      // A signal may interrupt the read before any byte came; that is not the end, which shows as
      // 0 bytes or another error.
      if (n < 0 && errno == EINTR) continue;
      ::close(rohr);
      rohr = -1;
      return false;
    }
  }
  // User and system time are added up: 1 s 500000 µs and 0 s 250000 µs give 1.75 s. A child ended
  // by a signal has no exit code, hence -1 there.
  Ende AlsEnde(int status, const rusage& nutzung) const {
    Ende e;
    e.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    e.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    e.spitzeKiB = nutzung.ru_maxrss;
    e.cpuSekunden = static_cast<double>(nutzung.ru_utime.tv_sec + nutzung.ru_stime.tv_sec) +
                    static_cast<double>(nutzung.ru_utime.tv_usec + nutzung.ru_stime.tv_usec) / 1e6;
    return e;
  }
};

namespace {

// Both ends of a pipe, closed on exec and on every path.
struct Rohr {
  int lesen = -1, schreiben = -1;
  void Oeffne() {
    int enden[2];
    if (::pipe2(enden, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    lesen = enden[0];
    schreiben = enden[1];
  }
  Rohr() = default;
  Rohr(const Rohr&) = delete;
  Rohr& operator=(const Rohr&) = delete;
  ~Rohr() {
    if (lesen >= 0) ::close(lesen);
    if (schreiben >= 0) ::close(schreiben);
  }
};

// A name without "/" as the shell finds it on PATH; a path as it is.
std::string Programmpfad(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* suche = std::getenv("PATH");
  std::string_view pfade = suche != nullptr ? suche : "/usr/bin:/bin";
  while (!pfade.empty()) {
    // Without a further colon find gives npos, which min cuts to the length of the rest:
    // "/usr/bin:/bin" gives "/usr/bin" (8, then 9 characters removed) and "/bin" (4, then 4
    // removed).
    const std::size_t ende = std::min(pfade.find(':'), pfade.size());
    const std::string ordner(pfade.substr(0, ende));
    // An empty entry in PATH means the current folder.
    const std::string kandidat = (ordner.empty() ? std::string(".") : ordner) + "/" + name;
    if (::access(kandidat.c_str(), X_OK) == 0) return kandidat;
    pfade.remove_prefix(std::min(ende + 1, pfade.size()));
  }
  return name;  // execve fails with ENOENT
}

std::vector<std::string> Umgebung(const std::vector<std::string>& zusaetzlich) {
  std::vector<std::string> env(zusaetzlich);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view eintrag = *e;
    // The "=" belongs to the compared name: a new "HOME=/x" displaces "HOME=/root" but leaves
    // "HOMEPAGE=1".
    const auto name = eintrag.substr(0, eintrag.find('=') + 1);
    bool ersetzt = false;
    for (const auto& neu : zusaetzlich) ersetzt = ersetzt || neu.starts_with(name);
    if (!ersetzt) env.emplace_back(eintrag);
  }
  return env;
}

// The pointers lead into `texte`, which must therefore outlive them and stay unchanged; execve
// finds the end of the list by the null.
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
  // Everything the child needs is made here: between fork and exec it only calls
  // what is safe there.
  const std::string programm = Programmpfad(aufruf.argumente[0]);
  std::vector<std::string> argumente = aufruf.argumente;
  std::vector<std::string> umgebung = Umgebung(aufruf.umgebung);
  std::vector<char*> argv = Zeiger(argumente), envp = Zeiger(umgebung);
  std::string aus, fehler;
  if (aufruf.ausgabe == Ausgabe::Getrennt) {
    zustand_->getrennt.emplace();
    aus = (*zustand_->getrennt / "aus").string();
    fehler = (*zustand_->getrennt / "fehler").string();
  } else if (aufruf.ausgabe == Ausgabe::InDatei) {
    aus = aufruf.datei.string();
  }
  const std::string ordner = aufruf.ordner.string();
  Rohr ausgabe, meldung;
  if (aufruf.ausgabe == Ausgabe::Sammeln || aufruf.ausgabe == Ausgabe::NurAusgabe) ausgabe.Oeffne();
  meldung.Oeffne();  // carries errno when the program does not start; closed by a successful exec

  // fork, not posix_spawn: a child that shared this process's memory until exec
  // would report this process's peak memory as its own.
  zustand_->pid = ::fork();
  if (zustand_->pid < 0) throw std::runtime_error("fork");
  if (zustand_->pid == 0) {
    const auto scheitere = [&meldung] {
      const int nummer = errno;
      [[maybe_unused]] const ssize_t n = ::write(meldung.schreiben, &nummer, sizeof nummer);
      ::_exit(127);
    };
    // dup2 makes a copy without close-on-exec, so the stream survives the exec while the pipe's
    // own descriptors close. A failed open arrives as a negative `quelle` with errno still set.
    const auto lenke = [&](int quelle, int ziel) {
      if (quelle < 0 || ::dup2(quelle, ziel) < 0) scheitere();
    };
    if (aufruf.ausgabe != Ausgabe::Erben) lenke(::open("/dev/null", O_RDONLY), 0);
    switch (aufruf.ausgabe) {
      case Ausgabe::Erben:
        break;
      case Ausgabe::Sammeln:
        lenke(ausgabe.schreiben, 2);
        [[fallthrough]];
      case Ausgabe::NurAusgabe:
        lenke(ausgabe.schreiben, 1);
        break;
      case Ausgabe::Getrennt:
        lenke(::open(aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        lenke(::open(fehler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        break;
      case Ausgabe::InDatei:
        lenke(::open(aus.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644), 1);
        // Error becomes a copy of output, so both share one open file and one position.
        lenke(1, 2);
        break;
    }
    // Comes after the redirections: a relative `datei` counts from the caller's folder, not from
    // `ordner`.
    if (!ordner.empty() && ::chdir(ordner.c_str()) != 0) scheitere();
    // Tests block or ignore the interrupt signals; the program starts as from a shell.
    struct sigaction vorgabe {};
    vorgabe.sa_handler = SIG_DFL;
    // SIGKILL and SIGSTOP refuse this, which does not matter. The handlers are reset before the
    // mask is lifted, so that a signal let through then no longer meets a handler of the parent.
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &vorgabe, nullptr);
    sigset_t leer;
    sigemptyset(&leer);
    ::sigprocmask(SIG_SETMASK, &leer, nullptr);
    ::execve(programm.c_str(), argv.data(), envp.data());
    scheitere();
  }
  ::close(std::exchange(meldung.schreiben, -1));
  // While this process kept a write end open itself, reading would never reach the end of the
  // output.
  if (ausgabe.schreiben >= 0) ::close(std::exchange(ausgabe.schreiben, -1));
  zustand_->rohr = std::exchange(ausgabe.lesen, -1);
  int nummer = 0;
  ssize_t n;
  // Blocks until a successful exec closes the pipe (0 bytes read) or the child reports its errno.
  while ((n = ::read(meldung.lesen, &nummer, sizeof nummer)) < 0 && errno == EINTR) {
  }
  if (n > 0) {
    // The destructor of Kind does not run after a throwing constructor, so the child is reaped
    // here.
    while (::waitpid(zustand_->pid, nullptr, 0) == -1 && errno == EINTR) {
    }
    zustand_->pid = -1;
    throw std::runtime_error("cannot start " + aufruf.argumente[0] + ": " + std::strerror(nummer));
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

long Kind::Nummer() const noexcept { return static_cast<long>(zustand_->pid); }

bool Kind::Laeuft() {
  if (zustand_->pid <= 0) return false;
  int status = 0;
  rusage nutzung{};
  const pid_t ergebnis = ::wait4(zustand_->pid, &status, WNOHANG, &nutzung);
  if (ergebnis != zustand_->pid) return true;
  // The system hands out the status only once, so it is kept for Warte.
  zustand_->ende = zustand_->AlsEnde(status, nutzung);
  zustand_->pid = -1;
  return false;
}

void Kind::Beende(std::chrono::milliseconds frist) noexcept {
  if (zustand_->pid <= 0) return;
  ::kill(zustand_->pid, SIGTERM);
  // Laeuft reaps the child in passing, so nothing is left to wait for once it returns false.
  if (WarteBis([&] { return !Laeuft(); }, frist)) return;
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
    // The last line may lack its break: "a\nb" gives "a", then "b", then nothing.
    if (!zustand_->LiesStueck()) {
      if (zustand_->gelesen.empty()) return std::nullopt;
      return std::exchange(zustand_->gelesen, {});
    }
  }
}

Kind::Ende Kind::Warte() {
  // Reading comes before waiting: a child with more output than the pipe holds blocks in its write
  // and would never end. The end of the output comes only when every holder of the write end has
  // closed it, the child's own children included.
  while (zustand_->LiesStueck()) {
  }
  Ende ende;
  if (zustand_->ende) {
    ende = *std::exchange(zustand_->ende, std::nullopt);
  } else {
    // The stored result was taken out and the number reset, so a second call ends here.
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
  // No pipe was opened in this mode; the text lies in the two files.
  if (zustand_->getrennt) {
    ende.ausgabe = Lies(*zustand_->getrennt / "aus");
    ende.fehlerausgabe = Lies(*zustand_->getrennt / "fehler");
  }
  return ende;
}

}  // namespace velmar::test
