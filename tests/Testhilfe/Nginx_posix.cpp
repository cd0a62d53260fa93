#include "Testhilfe/Nginx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "Testhilfe/Kind.h"

namespace velmar::test {

namespace {

sockaddr_in Lokal(int port) {
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(static_cast<std::uint16_t>(port));
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return adresse;
}

}  // namespace

struct Nginx::Prozess {
  Kind kind;
};

void Nginx::ProzessEnde::operator()(Prozess* prozess) const noexcept { delete prozess; }

int FreierPort() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) throw std::runtime_error("socket failed");
  auto adresse = Lokal(0);
  socklen_t laenge = sizeof adresse;
  if (bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0) {
    close(s);
    throw std::runtime_error("no free port");
  }
  close(s);
  return ntohs(adresse.sin_port);
}

bool NimmtAn(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  auto adresse = Lokal(port);
  bool ja = connect(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0;
  close(s);
  return ja;
}

void Nginx::StarteProzess(const std::vector<std::string>& argumente, const std::filesystem::path& ausgabe) {
  prozess_.reset(new Prozess{Kind(Aufruf{.argumente = argumente, .ausgabe = Aufruf::Ausgabe::InDatei, .datei = ausgabe})});
}

bool Nginx::ProzessLaeuft() const { return prozess_ && prozess_->kind.Laeuft(); }

void Nginx::Stoppe() noexcept {
  if (!prozess_) return;
  prozess_->kind.Beende();
  prozess_.reset();
}

}  // namespace velmar::test
