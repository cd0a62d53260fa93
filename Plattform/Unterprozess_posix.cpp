#include "Plattform/Unterprozess.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include "Plattform/Fehler.h"
#include "Plattform/Zeilenleser.h"
#include "Plattform/Zeitzone.h"

namespace velmar::system {

namespace {

// What a reading thread still takes from its stream once told to stop: enough for
// everything a process wrote before it ended, bounded against one that keeps writing.
constexpr std::size_t kRestHoechstens = 1024 * 1024;

void Schliesse(int& nummer) noexcept {
  if (nummer >= 0) ::close(nummer);
  nummer = -1;
}

// A pipe whose both ends are closed on exec; the child's end reaches the child only
// through the dup2 of the spawn, which clears the flag on the copy alone.
struct Rohr {
  int lesen = -1;
  int schreiben = -1;
  Rohr() = default;
  Rohr(const Rohr&) = delete;
  Rohr& operator=(const Rohr&) = delete;
  ~Rohr() {
    Schliesse(lesen);
    Schliesse(schreiben);
  }
  void Oeffne() {
    int ende[2];
    if (::pipe2(ende, O_CLOEXEC) != 0) WirfSystemfehler(errno, "Rohr für die Ausgabe");
    lesen = ende[0];
    schreiben = ende[1];
  }
};

class Startangaben {
 public:
  Startangaben() {
    if (posix_spawn_file_actions_init(&aktionen_) != 0) WirfSystemfehler(ENOMEM, "Startangaben");
    if (posix_spawnattr_init(&attribute_) != 0) {
      posix_spawn_file_actions_destroy(&aktionen_);
      WirfSystemfehler(ENOMEM, "Startangaben");
    }
  }
  ~Startangaben() {
    posix_spawn_file_actions_destroy(&aktionen_);
    posix_spawnattr_destroy(&attribute_);
  }
  Startangaben(const Startangaben&) = delete;
  Startangaben& operator=(const Startangaben&) = delete;

  void Ordner(const std::filesystem::path& ordner) {
    if (!ordner.empty()) Pruefe(posix_spawn_file_actions_addchdir_np(&aktionen_, ordner.c_str()));
  }
  void Umlenken(int von, int nach) { Pruefe(posix_spawn_file_actions_adddup2(&aktionen_, von, nach)); }
  // Nothing but the three standard streams reaches the child, also not a descriptor
  // that a library opened without close-on-exec (libcurl's sockets, for one).
  void NurStandardstroeme() {
#if defined(__APPLE__)
    short flags = 0;
    Pruefe(posix_spawnattr_getflags(&attribute_, &flags));
    Pruefe(posix_spawnattr_setflags(&attribute_, static_cast<short>(flags | POSIX_SPAWN_CLOEXEC_DEFAULT)));
#else
    Pruefe(posix_spawn_file_actions_addclosefrom_np(&aktionen_, 3));
#endif
  }
  // A process group of its own, led by the child; no blocked or ignored signal
  // inherited from the launcher, which blocks its interrupt signals.
  void EigeneGruppe() {
    sigset_t leer;
    sigemptyset(&leer);
    sigset_t alle;
    sigfillset(&alle);
    Pruefe(posix_spawnattr_setpgroup(&attribute_, 0));
    Pruefe(posix_spawnattr_setsigmask(&attribute_, &leer));
    Pruefe(posix_spawnattr_setsigdefault(&attribute_, &alle));
    Pruefe(posix_spawnattr_setflags(&attribute_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                     POSIX_SPAWN_SETSIGDEF));
  }

  // The child's group becomes the terminal's foreground group before its program
  // runs, so that its first read of the terminal never stops it. Before
  // NurStandardstroeme, which closes the terminal's descriptor.
  bool Vordergrund(int terminal) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 35))
    Pruefe(posix_spawn_file_actions_addtcsetpgrp_np(&aktionen_, terminal));
    return true;
#else
    (void)terminal;
    return false;  // the launcher hands it over right after the start
#endif
  }

  const posix_spawn_file_actions_t* Aktionen() const { return &aktionen_; }
  const posix_spawnattr_t* Attribute() const { return &attribute_; }

 private:
  static void Pruefe(int ergebnis) {
    if (ergebnis != 0) WirfSystemfehler(ergebnis, "Startangaben");
  }
  posix_spawn_file_actions_t aktionen_{};
  posix_spawnattr_t attribute_{};
};

std::vector<std::string> Umgebungsliste(const std::vector<std::pair<std::string, std::string>>& dazu) {
  std::vector<std::string> liste = Kindumgebung();
  for (const auto& [name, wert] : dazu) {
    const std::string anfang = name + "=";
    std::erase_if(liste, [&](const std::string& e) { return e.starts_with(anfang); });
    liste.push_back(anfang + wert);
  }
  return liste;
}

std::int32_t CodeAus(int status) noexcept {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::atomic<bool> waisenSammeln{false};

// The controlling terminal, when this process is its foreground job; else -1.
int EigenesTerminal() {
  // ungezählt: the terminal, no file.
  const int terminal = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return -1;
  if (::tcgetpgrp(terminal) != ::getpgrp()) {
    ::close(terminal);
    return -1;
  }
  return terminal;
}

// Makes the group the terminal's foreground group. A process of a background group
// may do so only while it does not take the SIGTTOU that would stop it.
void SetzeVordergrund(int terminal, pid_t gruppe) noexcept {
  sigset_t ttou, vorher;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &ttou, &vorher);
  while (::tcsetpgrp(terminal, gruppe) != 0 && errno == EINTR) {
  }
  pthread_sigmask(SIG_SETMASK, &vorher, nullptr);
}

#if defined(__linux__)
// Parent of every process the system shows: pid → ppid, from /proc/{pid}/stat.
std::map<pid_t, pid_t> Elternliste() {
  std::map<pid_t, pid_t> eltern;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return eltern;
  while (const dirent* e = ::readdir(proc)) {
    char* ende = nullptr;
    const long pid = std::strtol(e->d_name, &ende, 10);
    if (pid <= 0 || *ende != '\0') continue;
    char pfad[64];
    std::snprintf(pfad, sizeof pfad, "/proc/%ld/stat", pid);
    const int d = ::open(pfad, O_RDONLY | O_CLOEXEC);
    if (d < 0) continue;
    char text[512];
    const ssize_t n = ::read(d, text, sizeof text - 1);
    ::close(d);
    if (n <= 0) continue;
    text[n] = '\0';
    // "pid (name) state ppid …": the name may hold anything, up to its last ")".
    const std::string_view zeile(text, static_cast<std::size_t>(n));
    const std::size_t klammer = zeile.rfind(')');
    if (klammer == std::string_view::npos || klammer + 4 >= zeile.size()) continue;
    eltern[static_cast<pid_t>(pid)] = static_cast<pid_t>(std::strtol(text + klammer + 4, nullptr, 10));
  }
  ::closedir(proc);
  return eltern;
}

// The children of a process from /proc/{pid}/task/*/children (a few small files);
// nothing where the system does not keep those lists.
std::optional<std::vector<pid_t>> Kinderliste(pid_t pid) {
  char pfad[64];
  std::snprintf(pfad, sizeof pfad, "/proc/%ld/task", static_cast<long>(pid));
  DIR* faeden = ::opendir(pfad);
  if (faeden == nullptr) return std::vector<pid_t>{};  // gone already
  std::vector<pid_t> kinder;
  bool bekannt = true;
  while (const dirent* e = ::readdir(faeden)) {
    if (e->d_name[0] == '.') continue;
    const std::string datei = std::string(pfad) + "/" + e->d_name + "/children";
    const int d = ::open(datei.c_str(), O_RDONLY | O_CLOEXEC);
    if (d < 0) {
      bekannt = bekannt && errno != ENOENT;
      continue;
    }
    std::string text;
    char puffer[1024];
    for (ssize_t n; (n = ::read(d, puffer, sizeof puffer)) > 0;) text.append(puffer, static_cast<std::size_t>(n));
    ::close(d);
    for (const char* p = text.c_str(); *p != '\0';) {
      char* ende = nullptr;
      const long kind = std::strtol(p, &ende, 10);
      if (ende == p) break;
      kinder.push_back(static_cast<pid_t>(kind));
      p = ende;
    }
  }
  ::closedir(faeden);
  if (!bekannt) return std::nullopt;
  return kinder;
}

// The children of every process in `von`: from their lists, or from all processes' parents.
std::vector<pid_t> KinderVon(const std::set<pid_t>& von) {
  std::vector<pid_t> kinder;
  for (const pid_t p : von) {
    const auto liste = Kinderliste(p);
    if (!liste) {
      kinder.clear();
      for (const auto& [pid, eltern] : Elternliste())
        if (von.contains(eltern)) kinder.push_back(pid);
      return kinder;
    }
    kinder.insert(kinder.end(), liste->begin(), liste->end());
  }
  return kinder;
}

// Stops every process below the roots (by parent links, so also one that left the
// group with setsid) until no new one appears: a stopped process forks no more, and
// its children keep their parent. The processes found, roots included.
std::set<pid_t> HalteNachkommen(const std::set<pid_t>& wurzeln) {
  std::set<pid_t> gefunden(wurzeln);
  for (pid_t p : wurzeln) ::kill(p, SIGSTOP);
  for (bool neu = true; neu;) {
    neu = false;
    for (const pid_t pid : KinderVon(gefunden))
      if (!gefunden.contains(pid) && pid != ::getpid()) {
        ::kill(pid, SIGSTOP);
        gefunden.insert(pid);
        neu = true;
      }
  }
  return gefunden;
}
#endif

void ErnteImHintergrund(pid_t kind) noexcept {
  try {
    std::thread([kind] {
      int status = 0;
      while (::waitpid(kind, &status, 0) == -1 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the process is reaped when the launcher ends.
  }
}

}  // namespace

struct Unterprozess::Zustand {
  pid_t pid = -1;
  bool geerntet = false;      // waitpid has collected the child
  bool weggegeben = false;    // a background thread reaps it
  std::optional<std::int32_t> code;
  bool unterbrochen = false;  // ended by SIGINT while it held the terminal
  int prozessgriff = -1;      // Linux: a pidfd, readable once the child has ended
  int terminal = -1;          // the controlling terminal while the child may hold it
  int weckLesen = -1;
  int weckSchreiben = -1;
  std::vector<int> stroeme;   // our ends of the output pipes
  std::vector<std::thread> leser;
  Zeilenempfang zeilen;

  ~Zustand() {
    StoppeLeser();
    Schliesse(weckLesen);
    Schliesse(weckSchreiben);
    Schliesse(prozessgriff);
    GibTerminalZurueck();
    Schliesse(terminal);
  }

  void Ernte(int optionen) {
    if (geerntet || weggegeben) return;
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, optionen | (terminal >= 0 ? WUNTRACED : 0));
    } while (r == -1 && errno == EINTR);
    if (r == pid && WIFSTOPPED(status)) {
      FolgeDemHalt();
    } else if (r == pid) {
      geerntet = true;
      code = CodeAus(status);
      unterbrochen = terminal >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
      GibTerminalZurueck();
    } else if (r == -1 && errno == ECHILD) {
      geerntet = true;  // reaped by someone else; the code is lost
      GibTerminalZurueck();
    }
  }

  // The terminal goes back to the launcher's group when the child's group has it.
  void GibTerminalZurueck() noexcept {
    if (terminal >= 0 && ::tcgetpgrp(terminal) == pid) SetzeVordergrund(terminal, ::getpgrp());
  }

  // The child was stopped from the terminal (Ctrl+Z) or by reading it in the
  // background: the launcher stops too, so the shell sees its job stopped and takes
  // the terminal. Continued in the foreground, it gives the terminal to the child again.
  void FolgeDemHalt() noexcept {
    GibTerminalZurueck();
    ::kill(::getpid(), SIGTSTP);
    if (::tcgetpgrp(terminal) == ::getpgrp()) SetzeVordergrund(terminal, pid);
    ::kill(-pid, SIGCONT);
  }

  void Lies(int strom) {
    Zeilenleser zeilenleser(zeilen, Zeilengrenze);
    char puffer[16 * 1024];
    bool weiter = true;
    while (weiter) {
      pollfd warte[2] = {{strom, POLLIN, 0}, {weckLesen, POLLIN, 0}};
      const int r = ::poll(warte, 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (warte[0].revents != 0) {
        const ssize_t n = ::read(strom, puffer, sizeof puffer);
        if (n > 0) {
          zeilenleser.Nimm(std::string_view(puffer, static_cast<std::size_t>(n)));
          continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        break;  // the end of the stream, or an error
      }
      if (warte[1].revents != 0) {
        // Told to stop: take what is there, without waiting for a writer outside the tree.
        std::size_t rest = 0;
        for (;;) {
          const ssize_t n = ::read(strom, puffer, sizeof puffer);
          if (n > 0) {
            zeilenleser.Nimm(std::string_view(puffer, static_cast<std::size_t>(n)));
            rest += static_cast<std::size_t>(n);
            if (rest < kRestHoechstens) continue;
          } else if (n < 0 && errno == EINTR) {
            continue;
          }
          break;
        }
        weiter = false;
      }
    }
    zeilenleser.Ende();
  }

  void StoppeLeser() noexcept {
    if (leser.empty() && stroeme.empty()) return;
    if (weckSchreiben >= 0) {
      const char eins = 1;
      // ungezählt: a byte into the own wake-up pipe, no file.
      while (::write(weckSchreiben, &eins, 1) == -1 && errno == EINTR) {
      }
    }
    for (std::thread& t : leser)
      if (t.joinable()) t.join();
    leser.clear();
    for (int& s : stroeme) Schliesse(s);
    stroeme.clear();
  }
};

Unterprozess::Unterprozess(std::unique_ptr<Zustand> zustand) noexcept : z_(std::move(zustand)) {}
Unterprozess::Unterprozess(Unterprozess&&) noexcept = default;
Unterprozess& Unterprozess::operator=(Unterprozess&& anderer) noexcept {
  if (this != &anderer) {
    if (z_) Beende(false, std::chrono::seconds(5));
    z_ = std::move(anderer.z_);
  }
  return *this;
}

Unterprozess::~Unterprozess() {
  if (z_) Beende(false, std::chrono::seconds(5));
}

Unterprozess Unterprozess::Starte(const Startauftrag& auftrag, Zeilenempfang zeilen) {
  if (auftrag.Programm.empty()) WirfArgument("auftrag.Programm");
  auto z = std::make_unique<Zustand>();
  z->zeilen = std::move(zeilen);

  Startangaben angaben;
  angaben.Ordner(auftrag.Arbeitsordner);
  angaben.EigeneGruppe();
  bool vordergrundGesetzt = false;
  if (auftrag.Terminal && !auftrag.AusgabeLesen) {
    z->terminal = EigenesTerminal();
    if (z->terminal >= 0) vordergrundGesetzt = angaben.Vordergrund(z->terminal);
  }
  Rohr aus, fehler;
  if (auftrag.AusgabeLesen) {
    aus.Oeffne();
    fehler.Oeffne();
    Rohr weck;
    weck.Oeffne();
    std::swap(z->weckLesen, weck.lesen);
    std::swap(z->weckSchreiben, weck.schreiben);
    angaben.Umlenken(aus.schreiben, 1);
    angaben.Umlenken(fehler.schreiben, 2);
  }
  angaben.NurStandardstroeme();

  std::string name = auftrag.Programm.string();
  std::vector<std::string> kopien(auftrag.Argumente);
  std::vector<char*> argv;
  argv.reserve(kopien.size() + 2);
  argv.push_back(name.data());
  for (std::string& a : kopien) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> umgebung = Umgebungsliste(auftrag.Umgebung);
  std::vector<char*> envp;
  envp.reserve(umgebung.size() + 1);
  for (std::string& e : umgebung) envp.push_back(e.data());
  envp.push_back(nullptr);

  // glibc (since 2.24) and macOS report a failed chdir or exec in the child as the
  // result of posix_spawn itself: a missing or non-executable file, a bad interpreter
  // or a file that is no program end here, with nothing left open.
  pid_t pid = -1;
  const int ergebnis = posix_spawn(&pid, name.c_str(), angaben.Aktionen(), angaben.Attribute(), argv.data(),
                                   envp.data());
  if (ergebnis != 0) WirfSystemfehler(ergebnis, "Start von " + name);
  z->pid = pid;
  if (z->terminal >= 0 && !vordergrundGesetzt) {
    ::setpgid(pid, pid);  // whoever comes first: the child may not have done it yet
    SetzeVordergrund(z->terminal, pid);
  }
#if defined(SYS_pidfd_open)
  // Not reaped yet, so the id cannot name another process. Without one (older
  // systems) the wait for the end looks in steps.
  z->prozessgriff = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (z->prozessgriff >= 0) ::fcntl(z->prozessgriff, F_SETFD, FD_CLOEXEC);
#endif
  Unterprozess prozess(std::move(z));

  if (auftrag.AusgabeLesen) {
    Schliesse(aus.schreiben);
    Schliesse(fehler.schreiben);
    for (int* ende : {&aus.lesen, &fehler.lesen}) {
      ::fcntl(*ende, F_SETFL, ::fcntl(*ende, F_GETFL) | O_NONBLOCK);
      prozess.z_->stroeme.push_back(*ende);
      *ende = -1;
    }
    try {
      Zustand* zustand = prozess.z_.get();
      for (int strom : zustand->stroeme) zustand->leser.emplace_back([zustand, strom] { zustand->Lies(strom); });
    } catch (const std::system_error& e) {
      // The destructor of `prozess` kills the child and ends the readers already running.
      WirfSystemfehler(e.code(), "Lesen der Ausgabe");
    }
  }
  return prozess;
}

void SammleWaisen() noexcept {
#if defined(__linux__)
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0) waisenSammeln = true;
#endif
}

long Unterprozess::Nummer() const noexcept { return z_ ? static_cast<long>(z_->pid) : -1; }

bool Unterprozess::Laeuft() {
  if (!z_) return false;
  z_->Ernte(WNOHANG);
  return !z_->geerntet && !z_->weggegeben;
}

std::optional<std::int32_t> Unterprozess::Exitcode() {
  if (!z_) return std::nullopt;
  z_->Ernte(WNOHANG);
  return z_->code;
}

bool Unterprozess::DurchUnterbrechung() {
  if (!z_) return false;
  z_->Ernte(WNOHANG);
  return z_->unterbrochen;
}

bool Unterprozess::WarteAufEnde(std::chrono::milliseconds frist, std::stop_token abbruch) {
  const auto ende = std::chrono::steady_clock::now() + frist;
  const bool liefVorher = Laeuft();
  Rohr weck;
  weck.Oeffne();
  const std::stop_callback wecker(abbruch, [&weck] {
    const char eins = 1;
    // ungezählt: a byte into the wait's own pipe, no file.
    while (::write(weck.schreiben, &eins, 1) == -1 && errno == EINTR) {
    }
  });
  for (;;) {
    const auto jetzt = std::chrono::steady_clock::now();
    if (abbruch.stop_requested() || jetzt >= ende) return false;
    auto rest = std::chrono::ceil<std::chrono::milliseconds>(ende - jetzt);
    // The end of a child that ran: its pidfd becomes readable. A stop from the
    // terminal gives no such sign, and without a pidfd neither does the end: look in steps.
    const bool griff = liefVorher && z_ && z_->prozessgriff >= 0;
    if (liefVorher && (!griff || z_->terminal >= 0)) rest = std::min(rest, std::chrono::milliseconds(50));
    pollfd warte[2] = {{weck.lesen, POLLIN, 0}, {griff ? z_->prozessgriff : -1, POLLIN, 0}};
    const int r = ::poll(warte, 2, static_cast<int>(rest.count()));
    if (r < 0 && errno != EINTR) return false;
    if (liefVorher && !Laeuft()) return true;
  }
}

void Unterprozess::Beende(bool nurHauptprozess, std::chrono::milliseconds frist) {
  if (!z_) return;
  Zustand& z = *z_;
  z.Ernte(WNOHANG);
  const bool laeuft = !z.geerntet && !z.weggegeben;
#if defined(__linux__)
  // The tree by its parent links: also a process that left the group, and with
  // SammleWaisen one whose parent ended (it is then this process's child).
  if (!nurHauptprozess && (laeuft || waisenSammeln)) {
    std::set<pid_t> wurzeln;
    if (laeuft) wurzeln.insert(z.pid);
    if (waisenSammeln)
      for (const pid_t pid : KinderVon({::getpid()}))
        if (pid != z.pid) wurzeln.insert(pid);
    if (!wurzeln.empty()) {
      if (laeuft) ::kill(-z.pid, SIGSTOP);
      for (const pid_t p : HalteNachkommen(wurzeln)) {
        if (p == z.pid) continue;
        ::kill(p, SIGKILL);  // wakes a stopped process too
        if (waisenSammeln && wurzeln.contains(p)) ErnteImHintergrund(p);
      }
    }
  }
#endif
  if (laeuft) {
    // Only a child not yet reaped is signalled: its id (and its group's) cannot have
    // been given to another process.
    ::kill(nurHauptprozess ? z.pid : -z.pid, SIGKILL);
    const auto ende = std::chrono::steady_clock::now() + frist;
    for (;;) {
      z.Ernte(WNOHANG);
      if (z.geerntet || std::chrono::steady_clock::now() >= ende) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!z.geerntet) {
      z.weggegeben = true;
      ErnteImHintergrund(z.pid);
    }
  }
  z.StoppeLeser();
}

}  // namespace velmar::system
