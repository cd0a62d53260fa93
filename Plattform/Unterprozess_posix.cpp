#include "Plattform/Unterprozess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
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
  int weckLesen = -1;
  int weckSchreiben = -1;
  std::vector<int> stroeme;   // our ends of the output pipes
  std::vector<std::thread> leser;
  Zeilenempfang zeilen;

  ~Zustand() {
    StoppeLeser();
    Schliesse(weckLesen);
    Schliesse(weckSchreiben);
  }

  void Ernte(int optionen) {
    if (geerntet || weggegeben) return;
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, optionen);
    } while (r == -1 && errno == EINTR);
    if (r == pid) {
      geerntet = true;
      code = CodeAus(status);
    } else if (r == -1 && errno == ECHILD) {
      geerntet = true;  // reaped by someone else; the code is lost
    }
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

void Unterprozess::Beende(bool nurHauptprozess, std::chrono::milliseconds frist) {
  if (!z_) return;
  Zustand& z = *z_;
  z.Ernte(WNOHANG);
  if (!z.geerntet && !z.weggegeben) {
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
