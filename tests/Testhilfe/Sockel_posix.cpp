#include "Testhilfe/Sockel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <stdexcept>
#include <utility>

namespace velmar::test {

namespace {

sockaddr_in Lokal(int port) {
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<std::uint16_t>(port));
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return adresse;
}

int Fd(std::intptr_t griff) { return static_cast<int>(griff); }

}  // namespace

Sockel Sockel::Lauscher() {
  Sockel s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.griff_ < 0) throw std::runtime_error("socket failed");
  int ja = 1;
  // Lets bind succeed although old connections on the port are still in TIME_WAIT.
  setsockopt(Fd(s.griff_), SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
  // Port 0 makes the system choose a free one; Port() tells which.
  auto adresse = Lokal(0);
  if (bind(Fd(s.griff_), reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || listen(Fd(s.griff_), 16) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  return s;
}

std::optional<Sockel> Sockel::Verbinde(int port) {
  Sockel s(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.griff_ < 0) return std::nullopt;
  auto adresse = Lokal(port);
  if (connect(Fd(s.griff_), reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) return std::nullopt;
  return s;
}

void Sockel::Schliesse() noexcept {
  // The member becomes -1 before the close, so a second call does nothing and cannot hit a
  // descriptor reused since.
  if (griff_ >= 0) close(Fd(std::exchange(griff_, -1)));
}

int Sockel::Port() const {
  sockaddr_in adresse{};
  socklen_t laenge = sizeof adresse;
  if (getsockname(Fd(griff_), reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0)
    throw std::runtime_error("getsockname failed");
  return ntohs(adresse.sin_port);
}

std::optional<Sockel> Sockel::Nimm() const {
  // SOCK_CLOEXEC has to be given again: on Linux an accepted socket does not take it over from the
  // listener.
  const int verbindung = accept4(Fd(griff_), nullptr, nullptr, SOCK_CLOEXEC);
  if (verbindung < 0) return std::nullopt;
  return Sockel(verbindung);
}

namespace {

// A look of at most 20 ms, so that a stop request is seen soon; shorter when the
// wait is.
int Schritt(std::chrono::steady_clock::time_point ende) {
  const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(rest.count(), 0, 20));
}

}  // namespace

bool Sockel::Bereit(Richtung richtung, const std::stop_token& stop, std::chrono::milliseconds hoechstens) const {
  const auto ende = std::chrono::steady_clock::now() + hoechstens;
  const short ereignis = richtung == Richtung::Lesen ? POLLIN : POLLOUT;
  while (!stop.stop_requested()) {
    pollfd p{Fd(griff_), ereignis, 0};
    const int r = poll(&p, 1, Schritt(ende));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= ende) return false;
  }
  return false;
}

long Sockel::Empfange(char* puffer, std::size_t laenge) const {
  for (;;) {
    const ssize_t n = recv(Fd(griff_), puffer, laenge, 0);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

long Sockel::Sende(std::string_view daten) const {
  for (;;) {
    // Without MSG_NOSIGNAL, a peer that has gone would raise SIGPIPE and by default end the test
    // program, where the caller expects a negative result.
    const ssize_t n = send(Fd(griff_), daten.data(), daten.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<long>(n);
  }
}

// Acts on the connection, not on the descriptor, which stays open until Schliesse.
void Sockel::Beende() const noexcept { shutdown(Fd(griff_), SHUT_RDWR); }

}  // namespace velmar::test
