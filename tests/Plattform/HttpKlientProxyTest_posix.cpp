// The user's proxy is honoured: on Linux the usual environment variables, which
// libcurl reads itself. A download through a small tunnelling proxy of the test's
// own on 127.0.0.1 (tests/Testhilfe/Tunnelproxy.h) to the real nginx.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "Plattform/HttpKlient.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Tunnelproxy.h"

namespace velmar {
namespace {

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
  test::Tunnelproxy proxy;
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
