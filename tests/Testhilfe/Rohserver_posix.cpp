/*
 * Runs a test's script against one connection at a time, directly on POSIX sockets. The
 * constructor listens and starts the thread, whose Lauf accepts, calls the script and closes the
 * connection. Reads and writes go through Bereit first, so that a stop request reaches a script
 * that is waiting for its peer. Leite turns a connection into a tunnel to another local port and
 * stays in its loop until one side ends or the server stops.
 */
#include "Testhilfe/Rohserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

namespace velmar::test {

namespace {

// Waits for the socket until it is ready, the server stops or the time is up.
bool Bereit(int socket, short ereignis, const std::stop_token& stop, std::chrono::milliseconds hoechstens) {
  const auto ende = std::chrono::steady_clock::now() + hoechstens;
  while (!stop.stop_requested()) {
    pollfd p{socket, ereignis, 0};
    // poll knows nothing of the stop token, so it waits in slices of 20 ms and the token is looked
    // at between them. With a limit of 10 s, a stop is still noticed after about 20 ms.
    int r = poll(&p, 1, 20);
    // A hang-up or an error also counts as ready; the recv or send that follows reports it.
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= ende) return false;
  }
  return false;
}

}  // namespace

std::string Rohverbindung::LiesAnfrage() {
  std::string kopf;
  char zeichen;
  while (kopf.find("\r\n\r\n") == std::string::npos && kopf.size() < 65536) {
    if (!Bereit(socket_, POLLIN, stop_, std::chrono::seconds(10))) return {};
    // One byte at a time, so that whatever follows the blank line stays in the socket.
    ssize_t n = recv(socket_, &zeichen, 1, 0);
    if (n <= 0) return {};
    kopf.push_back(zeichen);
  }
  return kopf;
}

bool Rohverbindung::Sende(std::string_view daten) {
  while (!daten.empty()) {
    if (!Bereit(socket_, POLLOUT, stop_, std::chrono::seconds(10))) return false;
    // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which by default
    // ends the whole test program.
    ssize_t n = send(socket_, daten.data(), daten.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // send may take only a part: after 4 of 10 bytes the loop goes on with the remaining 6.
    daten.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool Rohverbindung::Warte(std::chrono::milliseconds dauer) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock sperre(m);
  // wait_for gives false both after the full time and on a stop, as the predicate is never true;
  // the token tells the two apart.
  return !cv.wait_for(sperre, stop_, dauer, [] { return false; }) && !stop_.stop_requested();
}

// False means that the target could not be reached and nothing was sent to the peer, so the caller
// can still answer with an error. Once connected the result is true, even if the tunnel breaks at
// once.
bool Rohverbindung::Leite(int port, std::string_view zusage) {
  const int ziel = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  adresse.sin_port = htons(static_cast<std::uint16_t>(port));
  if (ziel < 0 || connect(ziel, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    if (ziel >= 0) close(ziel);
    return false;
  }
  if (Sende(zusage)) {
    char puffer[16384];
    bool offen = true;
    while (offen && !stop_.stop_requested()) {
      pollfd beide[2] = {{socket_, POLLIN, 0}, {ziel, POLLIN, 0}};
      if (poll(beide, 2, 20) <= 0) continue;
      for (int i = 0; i < 2 && offen; ++i) {
        // A hang-up or error must lead to recv too: it delivers what is left, or the 0 or -1 that
        // ends the tunnel.
        if (!(beide[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = recv(beide[i].fd, puffer, sizeof puffer, 0);
        // 1 - i is the other side: what arrives from 0 goes to 1 and the reverse. The end of
        // either side, or an incomplete send, ends the tunnel in both directions.
        offen = n > 0 && send(beide[1 - i].fd, puffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) == n;
      }
    }
  }
  close(ziel);
  return true;
}

Rohserver::Rohserver(Behandlung behandlung) : behandlung_(std::move(behandlung)) {
  lauscher_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (lauscher_ < 0) throw std::runtime_error("socket failed");
  int ja = 1;
  setsockopt(lauscher_, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof adresse;
  // The port in the address is still 0, so bind picks a free one and getsockname writes it back
  // into the address.
  if (bind(lauscher_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || listen(lauscher_, 16) != 0 ||
      getsockname(lauscher_, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0) {
    // The destructor does not run when the constructor throws, so the socket is closed here.
    close(lauscher_);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(adresse.sin_port);
  faden_ = std::jthread([this](std::stop_token stop) { Lauf(stop); });
}

Rohserver::~Rohserver() {
  faden_.request_stop();
  // The thread must be over before the socket is closed, or Lauf could poll a descriptor number
  // that the system has already given to something else.
  if (faden_.joinable()) faden_.join();
  close(lauscher_);
}

std::string Rohserver::Adresse(std::string_view pfad) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(pfad);
}

void Rohserver::Lauf(std::stop_token stop) {
  while (!stop.stop_requested()) {
    if (!Bereit(lauscher_, POLLIN, stop, std::chrono::hours(1))) continue;
    int verbindung = accept4(lauscher_, nullptr, nullptr, SOCK_CLOEXEC);
    if (verbindung < 0) continue;
    ++verbindungen_;
    Rohverbindung v(verbindung, stop);
    try {
      behandlung_(v);
    } catch (...) {
      // A broken script only ends its connection; the test sees the client's verdict.
    }
    // shutdown ends the connection itself, even if another descriptor for it is still open; close
    // only gives up this one.
    shutdown(verbindung, SHUT_RDWR);
    close(verbindung);
  }
}

}  // namespace velmar::test
