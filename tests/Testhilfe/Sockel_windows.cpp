#include "Testhilfe/Sockel.h"

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace velmar::test {

namespace {

sockaddr_in Lokal(int port) {
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<u_short>(port));
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return adresse;
}

// The -1 of an empty Sockel becomes INVALID_SOCKET here, so one comparison covers both a failed
// call and a moved-from object.
SOCKET S(std::intptr_t griff) { return static_cast<SOCKET>(griff); }

// Winsock, started once for the process, and a socket no child inherits.
SOCKET Neu() {
  // A local static is initialised once, even with several threads arriving together. A failed
  // start is remembered too, and each later call throws.
  static const bool bereit = [] {
    WSADATA daten;
    return WSAStartup(MAKEWORD(2, 2), &daten) == 0;
  }();
  if (!bereit) throw std::runtime_error("WSAStartup failed");
  return WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

// Winsock takes lengths as int, so a larger size would not survive the conversion. 3 GiB becomes 1
// << 30, that is 1 GiB; the result then tells the caller how much was really moved.
int Begrenzt(std::size_t laenge) { return laenge > 1 << 30 ? 1 << 30 : static_cast<int>(laenge); }

}  // namespace

Sockel Sockel::Lauscher() {
  Sockel s(static_cast<std::intptr_t>(Neu()));
  if (S(s.griff_) == INVALID_SOCKET) throw std::runtime_error("socket failed");
  // Port 0 makes the system choose a free one. SO_REUSEADDR is not set: on Windows it would let
  // another socket bind a port that is in use.
  auto adresse = Lokal(0);
  if (bind(S(s.griff_), reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || listen(S(s.griff_), 16) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  return s;
}

std::optional<Sockel> Sockel::Verbinde(int port) {
  // Neu throws when Winsock cannot start; a failed socket or connection gives nothing instead.
  Sockel s(static_cast<std::intptr_t>(Neu()));
  if (S(s.griff_) == INVALID_SOCKET) return std::nullopt;
  auto adresse = Lokal(port);
  if (connect(S(s.griff_), reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) return std::nullopt;
  return s;
}

void Sockel::Schliesse() noexcept {
  // The member becomes -1 before the close, so a second call does nothing and cannot hit a handle
  // reused since.
  if (S(griff_) != INVALID_SOCKET) closesocket(S(std::exchange(griff_, -1)));
}

int Sockel::Port() const {
  sockaddr_in adresse{};
  int laenge = sizeof adresse;
  if (getsockname(S(griff_), reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0)
    throw std::runtime_error("getsockname failed");
  return ntohs(adresse.sin_port);
}

std::optional<Sockel> Sockel::Nimm() const {
  const SOCKET verbindung = accept(S(griff_), nullptr, nullptr);
  if (verbindung == INVALID_SOCKET) return std::nullopt;
  // An accepted socket takes the listener's settings; the handle is made private all the same.
  SetHandleInformation(reinterpret_cast<HANDLE>(verbindung), HANDLE_FLAG_INHERIT, 0);
  return Sockel(static_cast<std::intptr_t>(verbindung));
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
  const SHORT ereignis = richtung == Richtung::Lesen ? POLLRDNORM : POLLWRNORM;
  while (!stop.stop_requested()) {
    WSAPOLLFD p{S(griff_), ereignis, 0};
    const int r = WSAPoll(&p, 1, Schritt(ende));
    if (r > 0) return true;
    if (r < 0) return false;
    if (std::chrono::steady_clock::now() >= ende) return false;
  }
  return false;
}

long Sockel::Empfange(char* puffer, std::size_t laenge) const {
  return recv(S(griff_), puffer, Begrenzt(laenge), 0);
}

long Sockel::Sende(std::string_view daten) const {
  // In pieces the socket's buffer takes at once: a blocking send of more waits for
  // room, and under Wine it may wait for ever once the peer has closed.
  constexpr std::size_t Stueck = 8192;
  return send(S(griff_), daten.data(), Begrenzt(std::min(daten.size(), Stueck)), 0);
}

// Ends the connection but keeps the handle, which Schliesse still has to close.
void Sockel::Beende() const noexcept { shutdown(S(griff_), SD_BOTH); }

}  // namespace velmar::test
