#include "Testhilfe/Nginx.h"

#include <winsock2.h>
#include <windows.h>

#include <stdexcept>

#include "Testhilfe/Wirtsprozess.h"

namespace velmar::test {

namespace {

sockaddr_in Lokal(int port) {
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<u_short>(port));
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return adresse;
}

// Winsock, started once for the process.
void Winsock() {
  static const bool bereit = [] {
    WSADATA daten;
    return WSAStartup(MAKEWORD(2, 2), &daten) == 0;
  }();
  if (!bereit) throw std::runtime_error("WSAStartup failed");
}

}  // namespace

// The host's nginx (Wine), ended as the POSIX one: SIGTERM, SIGKILL after a while.
struct Nginx::Prozess {
  Wirtsprozess wirt;
};

void Nginx::ProzessEnde::operator()(Prozess* prozess) const noexcept { delete prozess; }

int FreierPort() {
  Winsock();
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) throw std::runtime_error("socket failed");
  auto adresse = Lokal(0);
  int laenge = sizeof adresse;
  if (bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0) {
    closesocket(s);
    throw std::runtime_error("no free port");
  }
  closesocket(s);
  return ntohs(adresse.sin_port);
}

bool NimmtAn(int port) {
  Winsock();
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return false;
  auto adresse = Lokal(port);
  const bool ja = connect(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0;
  closesocket(s);
  return ja;
}

// nginx's output goes with the host process's own files; `ausgabe` is for POSIX.
void Nginx::StarteProzess(const std::vector<std::string>& argumente, const std::filesystem::path&) {
  if (auto fehlt = WirtsprogrammeFehlen()) throw std::runtime_error(*fehlt);
  prozess_.reset(new Prozess{Wirtsprozess(argumente)});
}

bool Nginx::ProzessLaeuft() const { return prozess_ && prozess_->wirt.Laeuft(); }

void Nginx::Stoppe() noexcept {
  if (!prozess_) return;
  prozess_->wirt.Beende();
  prozess_.reset();
}

}  // namespace velmar::test
