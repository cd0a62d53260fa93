#include "Testhilfe/Pseudoterminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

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
