#include "Testhilfe/Pseudoterminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace velmar::test {

Pseudoterminal::Pseudoterminal() {
  meister_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (meister_ < 0 || ::grantpt(meister_) != 0 || ::unlockpt(meister_) != 0) throw std::runtime_error("posix_openpt");
  const char* name = ::ptsname(meister_);
  if (name == nullptr) throw std::runtime_error("ptsname");
  untergeordnet_ = name;
}

Pseudoterminal::~Pseudoterminal() {
  kind_.reset();  // kills a child still running before the terminal goes
  if (meister_ >= 0) ::close(meister_);
}

Kind& Pseudoterminal::Starte(const std::function<int()>& arbeit) {
  const std::string pfad = untergeordnet_;
  kind_ = std::make_unique<Kind>([pfad, arbeit] {
    // A session of its own: the first terminal it opens becomes its controlling one,
    // and its group is the terminal's foreground group.
    if (::setsid() < 0) return 120;
    const int terminal = ::open(pfad.c_str(), O_RDWR);
    if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) return 121;
    for (int nummer = 0; nummer <= 2; ++nummer) ::dup2(terminal, nummer);
    if (terminal > 2) ::close(terminal);
    return arbeit();
  });
  return *kind_;
}

Kind& Pseudoterminal::Starte(const Aufruf& aufruf) {
  // Made before the fork: the child only calls execve.
  auto argumente = std::make_shared<std::vector<std::string>>(aufruf.argumente);
  auto umgebung = std::make_shared<std::vector<std::string>>();
  for (char** e = environ; *e != nullptr; ++e) umgebung->emplace_back(*e);
  for (const std::string& dazu : aufruf.umgebung) {
    const std::string name = dazu.substr(0, dazu.find('=') + 1);
    std::erase_if(*umgebung, [&](const std::string& e) { return e.starts_with(name); });
    umgebung->push_back(dazu);
  }
  auto argv = std::make_shared<std::vector<char*>>();
  for (std::string& a : *argumente) argv->push_back(a.data());
  argv->push_back(nullptr);
  auto envp = std::make_shared<std::vector<char*>>();
  for (std::string& e : *umgebung) envp->push_back(e.data());
  envp->push_back(nullptr);
  return Starte([argumente, umgebung, argv, envp] {
    ::execve((*argv)[0], argv->data(), envp->data());
    return 127;
  });
}

void Pseudoterminal::Tippe(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(meister_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("Tippen");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool Pseudoterminal::WarteAuf(std::string_view text, std::chrono::milliseconds frist) {
  const auto ende = std::chrono::steady_clock::now() + frist;
  while (gelesen_.find(text) == std::string::npos) {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now());
    if (rest.count() <= 0) return false;
    pollfd warte{meister_, POLLIN, 0};
    const int r = ::poll(&warte, 1, static_cast<int>(rest.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char puffer[4096];
    const ssize_t n = ::read(meister_, puffer, sizeof puffer);
    // EIO: no process holds the terminal's other side any more.
    if (n <= 0) return gelesen_.find(text) != std::string::npos;
    gelesen_.append(puffer, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace velmar::test
