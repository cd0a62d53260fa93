// The user's proxy is honoured: on Linux the usual environment variables, which
// libcurl reads itself. A download through a small tunnelling proxy of the test's
// own on 127.0.0.1 to the real nginx.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Plattform/HttpKlient.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar {
namespace {

// Answers "CONNECT host:port" with a tunnel to that port on 127.0.0.1 and
// remembers each request line.
class Tunnelproxy {
 public:
  Tunnelproxy() {
    lauscher_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t laenge = sizeof adresse;
    if (lauscher_ < 0 || ::bind(lauscher_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 ||
        ::listen(lauscher_, 8) != 0 || ::getsockname(lauscher_, reinterpret_cast<sockaddr*>(&adresse), &laenge) != 0)
      throw std::runtime_error("Proxy: kein Lauscher");
    port_ = ntohs(adresse.sin_port);
    faden_ = std::jthread([this](std::stop_token stop) { Lauf(stop); });
  }
  ~Tunnelproxy() {
    faden_.request_stop();
    faden_.join();
    ::close(lauscher_);
  }

  int Port() const { return port_; }
  std::vector<std::string> Anfragen() const {
    std::lock_guard sperre(schutz_);
    return anfragen_;
  }

 private:
  void Lauf(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      pollfd warten{lauscher_, POLLIN, 0};
      if (::poll(&warten, 1, 50) <= 0) continue;
      const int kunde = ::accept4(lauscher_, nullptr, nullptr, SOCK_CLOEXEC);
      if (kunde >= 0) Bediene(kunde, stop);
    }
  }

  void Bediene(int kunde, const std::stop_token& stop) {
    std::string kopf;
    char zeichen = 0;
    while (kopf.find("\r\n\r\n") == std::string::npos && ::read(kunde, &zeichen, 1) == 1) kopf += zeichen;
    const std::string zeile = kopf.substr(0, kopf.find("\r\n"));
    {
      std::lock_guard sperre(schutz_);
      anfragen_.push_back(zeile);
    }
    const std::size_t doppelpunkt = zeile.rfind(':');
    const int ziel = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adresse.sin_port = htons(static_cast<std::uint16_t>(std::atoi(zeile.c_str() + doppelpunkt + 1)));
    if (!zeile.starts_with("CONNECT ") || ::connect(ziel, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
      static constexpr char nein[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n";
      [[maybe_unused]] auto n = ::write(kunde, nein, sizeof nein - 1);
    } else {
      static constexpr char ja[] = "HTTP/1.1 200 Connection established\r\n\r\n";
      if (::write(kunde, ja, sizeof ja - 1) == sizeof ja - 1) Leite(kunde, ziel, stop);
    }
    ::close(ziel);
    ::close(kunde);
  }

  static void Leite(int a, int b, const std::stop_token& stop) {
    char puffer[16384];
    while (!stop.stop_requested()) {
      pollfd beide[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (::poll(beide, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(beide[i].revents & (POLLIN | POLLHUP))) continue;
        const ssize_t n = ::read(beide[i].fd, puffer, sizeof puffer);
        if (n <= 0 || ::write(beide[1 - i].fd, puffer, static_cast<std::size_t>(n)) != n) return;
      }
    }
  }

  int lauscher_ = -1;
  int port_ = 0;
  mutable std::mutex schutz_;
  std::vector<std::string> anfragen_;
  std::jthread faden_;
};

// Sets the variables for the test's scope and restores what was there.
class Umgebungswert {
 public:
  Umgebungswert(const char* name, const char* wert) : name_(name) {
    if (const char* alt = std::getenv(name)) alt_ = alt;
    ::setenv(name, wert, 1);
  }
  ~Umgebungswert() {
    if (alt_) ::setenv(name_, alt_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> alt_;
};

TEST(HttpKlientProxy, HoltUeberDenProxyDerUmgebung) {
  test::TempOrdner ordner;
  test::Schreibe(ordner / "datei.bin", "durch den Tunnel");
  test::Nginx server(ordner.Pfad());
  Tunnelproxy proxy;
  HttpEinstellungen einstellungen;
  einstellungen.zertifikate = server.Zertifizierungsstelle();
  const std::string proxyAdresse = "http://127.0.0.1:" + std::to_string(proxy.Port());
  Umgebungswert https("https_proxy", proxyAdresse.c_str());
  Umgebungswert ohne("no_proxy", "");
  Umgebungswert OHNE("NO_PROXY", "");

  std::string daten;
  const HttpAntwort antwort = HttpKlient(einstellungen).Hole(server.Https("/datei.bin"), [&](const char* d, std::size_t n) {
    daten.append(d, n);
    return true;
  });
  EXPECT_TRUE(antwort.Erfolg()) << antwort.beschreibung;
  EXPECT_EQ(daten, "durch den Tunnel");
  const auto anfragen = proxy.Anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0], "CONNECT localhost:" + std::to_string(server.HttpsPort()) + " HTTP/1.1");

  // A host on the bypass list is reached directly.
  {
    Umgebungswert direkt("no_proxy", "localhost");
    daten.clear();
    const HttpAntwort ohneProxy = HttpKlient(einstellungen).Hole(server.Https("/datei.bin"), [&](const char* d, std::size_t n) {
      daten.append(d, n);
      return true;
    });
    EXPECT_TRUE(ohneProxy.Erfolg()) << ohneProxy.beschreibung;
    EXPECT_EQ(daten, "durch den Tunnel");
  }
  EXPECT_EQ(proxy.Anfragen().size(), 1u);
}

}  // namespace
}  // namespace velmar
