// The user's proxy on Windows comes from the system's settings: the connection
// settings block that the Internet options write for the current user. Each case
// writes such a block into a user key of the test's own, which stands in for
// HKEY_CURRENT_USER in this process only; a download then goes through a
// tunnelling proxy of the test's own to the real nginx.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Plattform/HttpKlient.h"
#include "Plattform/Netzumgebung.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Tunnelproxy.h"

namespace velmar::netz {
namespace {

constexpr wchar_t Verbindungen[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr wchar_t Wertname[] = L"DefaultConnectionSettings";

// Flags of the block: proxy in use, automatic configuration script in use.
constexpr std::uint32_t MitProxy = 0x2;
constexpr std::uint32_t MitSkript = 0x4;

// The block as the Internet options write it: a header, then the proxy list,
// the bypass list and the configuration script's address, each with its length.
std::vector<unsigned char> Block(std::uint32_t flags, const std::string& proxy, const std::string& ausnahmen,
                                 const std::string& skript) {
  std::vector<unsigned char> block;
  auto zahl = [&](std::uint32_t wert) {
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<unsigned char>(wert >> (8 * i)));
  };
  auto text = [&](const std::string& t) {
    zahl(static_cast<std::uint32_t>(t.size()));
    block.insert(block.end(), t.begin(), t.end());
  };
  zahl(0x46);  // the kind of block
  zahl(0);     // its change counter
  zahl(flags | 0x1);
  text(proxy);
  text(ausnahmen);
  text(skript);
  return block;
}

// HKEY_CURRENT_USER of this process, for the test's scope, is a fresh key of its own.
// Every HTTP client of every test program in the Wine prefix reads the user's proxy
// from the one real key: a proxy written there would send their requests, run beside
// this test, to a proxy that is not theirs (or to none at all).
class EigenerNutzer {
 public:
  EigenerNutzer() : name_(L"Software\\Velmar-Tests\\Netzumgebung-" + std::to_wstring(GetCurrentProcessId())) {
    RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
    HKEY eigen = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, name_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &eigen, nullptr) !=
            ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_CURRENT_USER, eigen) != ERROR_SUCCESS)
      throw std::runtime_error("kein eigener Nutzerschlüssel");
    RegCloseKey(eigen);
  }
  ~EigenerNutzer() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, name_.c_str());
  }
  EigenerNutzer(const EigenerNutzer&) = delete;
  EigenerNutzer& operator=(const EigenerNutzer&) = delete;

 private:
  std::wstring name_;
};

// Writes the block for the test's scope, into the test's own user key.
class Verbindungseinstellung {
 public:
  explicit Verbindungseinstellung(const std::vector<unsigned char>& block) {
    if (RegCreateKeyExW(HKEY_CURRENT_USER, Verbindungen, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &schluessel_,
                        nullptr) != ERROR_SUCCESS)
      throw std::runtime_error("Verbindungseinstellungen nicht zu öffnen");
    RegSetValueExW(schluessel_, Wertname, 0, REG_BINARY, block.data(), static_cast<DWORD>(block.size()));
  }
  ~Verbindungseinstellung() {
    RegDeleteValueW(schluessel_, Wertname);
    RegCloseKey(schluessel_);
  }
  Verbindungseinstellung(const Verbindungseinstellung&) = delete;
  Verbindungseinstellung& operator=(const Verbindungseinstellung&) = delete;

 private:
  EigenerNutzer nutzer_;
  HKEY schluessel_ = nullptr;
};

struct Fall {
  const char* name;
  std::uint32_t flags;
  std::string proxy, ausnahmen, skript;
  std::optional<Proxy> erwartet;
};

TEST(Netzumgebung, ProxyAusDenSystemeinstellungen) {
  const std::vector<Fall> faelle = {
      {"fest", MitProxy, "127.0.0.1:3128", "", "", Proxy{"127.0.0.1:3128", ""}},
      {"je Protokoll: https gewinnt", MitProxy, "http=a.example:80;https=b.example:443;ftp=c:21", "", "",
       Proxy{"b.example:443", ""}},
      {"je Protokoll: ohne https der für http", MitProxy, "http=a.example:80", "", "", Proxy{"a.example:80", ""}},
      {"Ausnahmen in der Form von libcurl", MitProxy, "p.example:8080", "<local>;*.intern.example;10.1.2.3;*teil*",
       "", Proxy{"p.example:8080", "localhost,127.0.0.1,::1,intern.example,10.1.2.3"}},
      {"nur ein Konfigurationsskript", MitSkript, "", "", "http://wpad.example/proxy.pac", std::nullopt},
      {"Proxy eingetragen, aber nicht eingeschaltet", 0, "127.0.0.1:3128", "", "", std::nullopt},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Verbindungseinstellung einstellung(Block(fall.flags, fall.proxy, fall.ausnahmen, fall.skript));
    const std::optional<Proxy> proxy = ProxyDesNutzers();
    ASSERT_EQ(proxy.has_value(), fall.erwartet.has_value());
    if (proxy) {
      EXPECT_EQ(proxy->adresse, fall.erwartet->adresse);
      EXPECT_EQ(proxy->ausnahmen, fall.erwartet->ausnahmen);
    }
  }
}

// A proxy of the environment is libcurl's own business and wins over the system's.
TEST(Netzumgebung, UmgebungsvariableGehtVor) {
  Verbindungseinstellung einstellung(Block(MitProxy, "127.0.0.1:3128", "", ""));
  ASSERT_TRUE(ProxyDesNutzers());
  _putenv_s("https_proxy", "http://127.0.0.1:9");
  const bool ohne = !ProxyDesNutzers().has_value();
  _putenv_s("https_proxy", "");
  EXPECT_TRUE(ohne);
}

std::string Hole(const test::Nginx& server, HttpAntwort& antwort) {
  HttpEinstellungen einstellungen;
  einstellungen.zertifikate = server.Zertifizierungsstelle();
  std::string daten;
  antwort = HttpKlient(einstellungen).Hole(server.Https("/datei.bin"), [&](const char* d, std::size_t n) {
    daten.append(d, n);
    return true;
  });
  return daten;
}

TEST(Netzumgebung, HoltUeberDenProxyDerSystemeinstellungen) {
  if (const auto grund = test::WirtsprogrammeFehlen()) GTEST_SKIP() << *grund;
  test::TempOrdner ordner;
  test::Schreibe(ordner / "datei.bin", "durch den Tunnel");
  test::Nginx server(ordner.Pfad());
  test::Tunnelproxy proxy;
  const std::string adresse = "127.0.0.1:" + std::to_string(proxy.Port());
  HttpAntwort antwort;
  {
    Verbindungseinstellung einstellung(Block(MitProxy, adresse, "", ""));
    EXPECT_EQ(Hole(server, antwort), "durch den Tunnel");
    EXPECT_TRUE(antwort.Erfolg()) << antwort.beschreibung;
  }
  const auto anfragen = proxy.Anfragen();
  ASSERT_EQ(anfragen.size(), 1u);
  EXPECT_EQ(anfragen[0], "CONNECT localhost:" + std::to_string(server.HttpsPort()) + " HTTP/1.1");

  // A host on the bypass list is reached directly.
  {
    Verbindungseinstellung einstellung(Block(MitProxy, adresse, "<local>", ""));
    EXPECT_EQ(Hole(server, antwort), "durch den Tunnel");
    EXPECT_TRUE(antwort.Erfolg()) << antwort.beschreibung;
  }
  EXPECT_EQ(proxy.Anfragen().size(), 1u);
}

}  // namespace
}  // namespace velmar::netz
