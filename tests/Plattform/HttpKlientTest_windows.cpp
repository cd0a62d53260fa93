// HTTPS on Windows: OpenSSL checks the peer everywhere, against the tests' own CA
// when one is given and against the system's certificate store otherwise. Under
// Wine the server is the host's real nginx, which a Windows program can start
// there; on Windows itself there is none, and the test says so.
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Plattform/Befehlszeile.h"
#include "Plattform/HttpKlient.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// The host's path of a file under Wine; nothing on Windows itself.
std::optional<std::string> UnixPfad(const fs::path& pfad) {
  using Abfrage = char*(__cdecl*)(const wchar_t*);
  const HMODULE kern = GetModuleHandleW(L"kernel32.dll");
  auto abfrage = reinterpret_cast<Abfrage>(reinterpret_cast<void (*)()>(GetProcAddress(kern, "wine_get_unix_file_name")));
  if (abfrage == nullptr) return std::nullopt;
  char* unix = abfrage(pfad.c_str());
  if (unix == nullptr) return std::nullopt;
  std::string ergebnis(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return ergebnis;
}

// Starts a program of the host (Wine starts ELF programs too). Wine's handle of
// such a process does not reliably signal its end: callers wait for what the
// program makes, not for the handle.
bool StarteAufDemWirt(const std::string& programm, const std::vector<std::string>& argumente) {
  std::string zeile = system::Befehlszeile(programm, argumente);
  std::wstring breit(zeile.begin(), zeile.end());
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION prozess{};
  if (!CreateProcessW(nullptr, breit.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &prozess))
    return false;
  CloseHandle(prozess.hThread);
  CloseHandle(prozess.hProcess);
  return true;
}

bool PemFertig(const fs::path& datei) {
  try {
    const std::string inhalt = test::Lies(datei);
    return inhalt.find("-----END ") != std::string::npos && inhalt.ends_with("-----\n");
  } catch (const std::exception&) {
    return false;
  }
}

int FreierPort() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int laenge = sizeof adresse;
  bind(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse);
  getsockname(s, reinterpret_cast<sockaddr*>(&adresse), &laenge);
  closesocket(s);
  return ntohs(adresse.sin_port);
}

bool NimmtAn(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  adresse.sin_port = htons(static_cast<u_short>(port));
  const bool an = connect(s, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0;
  closesocket(s);
  return an;
}

// The host's nginx serving one file over https with a certificate of a test CA.
class WirtsNginx {
 public:
  WirtsNginx() {
    WSADATA daten;
    WSAStartup(MAKEWORD(2, 2), &daten);
    const auto u = UnixPfad(arbeit_.Pfad());
    if (!u) return;
    unix_ = *u;
    test::Schreibe(arbeit_ / "inhalt" / "datei.txt", "über TLS");
    test::Schreibe(arbeit_ / "server.ext", "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    const std::string o = unix_ + "/";
    const std::vector<std::vector<std::string>> schritte = {
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", o + "ca.key",
         "-out", o + "ca.pem", "-days", "2", "-subj", "/CN=Wine-Test-CA", "-addext",
         "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
        {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout", o + "server.key", "-out",
         o + "server.csr", "-subj", "/CN=localhost"},
        {"x509", "-req", "-in", o + "server.csr", "-CA", o + "ca.pem", "-CAkey", o + "ca.key", "-set_serial", "1",
         "-days", "2", "-extfile", o + "server.ext", "-out", o + "server.pem"},
    };
    // Each step's file, which the next one reads.
    const char* ergebnisse[] = {"ca.pem", "server.csr", "server.pem"};
    for (std::size_t i = 0; i < schritte.size(); ++i) {
      if (!StarteAufDemWirt("/usr/bin/openssl", schritte[i])) return;
      // Written whole once its PEM block is closed.
      for (int warte = 0; warte < 1000 && !PemFertig(arbeit_ / ergebnisse[i]); ++warte)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    port_ = FreierPort();
    fs::create_directories(arbeit_ / "tmp");
    test::Schreibe(arbeit_ / "nginx.conf",
                   "daemon off;\nmaster_process off;\npid " + o + "nginx.pid;\nerror_log " + o + "fehler.log;\n"
                   "events { worker_connections 64; }\nhttp {\n log_format verbindung '$connection $request_uri';\n"
                   " access_log " + o + "verbindungen.log verbindung;\n client_body_temp_path " + o +
                       "tmp;\n proxy_temp_path " + o + "tmp;\n fastcgi_temp_path " + o + "tmp;\n uwsgi_temp_path " + o +
                       "tmp;\n scgi_temp_path " + o + "tmp;\n server {\n  listen 127.0.0.1:" + std::to_string(port_) +
                       " ssl;\n  ssl_certificate " + o + "server.pem;\n  ssl_certificate_key " + o +
                       "server.key;\n  root " + o + "inhalt;\n }\n}\n");
    gestartet_ = StarteAufDemWirt("/usr/sbin/nginx", {"-p", unix_, "-e", unix_ + "/fehler.log", "-c", unix_ + "/nginx.conf"});
    for (int i = 0; gestartet_ && i < 1000 && !NimmtAn(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bereit_ = gestartet_ && NimmtAn(port_);
  }
  ~WirtsNginx() {
    if (!gestartet_) return;
    StarteAufDemWirt("/bin/sh", {"-c", "kill $(cat '" + unix_ + "/nginx.pid')"});
    // Gone once it stops listening; its folder goes after it.
    for (int i = 0; i < 500 && NimmtAn(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  bool Bereit() const { return bereit_; }
  std::string Fehlerprotokoll() const {
    try {
      return test::Lies(arbeit_ / "fehler.log");
    } catch (const std::exception&) {
      return "(kein fehler.log)";
    }
  }
  bool UnterWine() const { return !unix_.empty(); }
  // The requests logged (nginx logs each just after its answer: waits up to 5 s for
  // `anzahl`), and the connections that carried them.
  std::size_t WarteAufAnfragen(std::size_t anzahl) const {
    for (int i = 0;; ++i) {
      const std::size_t jetzt = Zeilen().size();
      if (jetzt >= anzahl || i == 500) return jetzt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::size_t Verbindungen() const {
    std::set<std::string> verbindungen;
    for (const std::string& zeile : Zeilen()) verbindungen.insert(zeile.substr(0, zeile.find(' ')));
    return verbindungen.size();
  }
  std::string Adresse() const { return "https://localhost:" + std::to_string(port_) + "/datei.txt"; }
  fs::path Zertifizierungsstelle() const { return arbeit_ / "ca.pem"; }

 private:
  std::vector<std::string> Zeilen() const {
    std::vector<std::string> zeilen;
    std::string text;
    try {
      text = test::Lies(arbeit_ / "verbindungen.log");
    } catch (const std::exception&) {
      return zeilen;
    }
    for (std::size_t anfang = 0, ende; (ende = text.find('\n', anfang)) != std::string::npos; anfang = ende + 1)
      zeilen.push_back(text.substr(anfang, ende - anfang));
    return zeilen;
  }

  test::TempOrdner arbeit_;
  std::string unix_;
  int port_ = 0;
  bool gestartet_ = false;
  bool bereit_ = false;
};

class HttpKlientWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.UnterWine()) GTEST_SKIP() << "Der nginx des Wirts ist nur unter Wine erreichbar";
    ASSERT_TRUE(server.Bereit()) << "nginx des Wirts startete nicht: " << server.Fehlerprotokoll();
    mitCa.zeitlimit = ohneCa.zeitlimit = std::chrono::seconds(20);
    mitCa.zertifikate = server.Zertifizierungsstelle();
  }

  WirtsNginx server;
  HttpEinstellungen mitCa;
  HttpEinstellungen ohneCa;
};

TEST_F(HttpKlientWindows, PrueftDenServerMitEigenerOderSystemzertifizierung) {
  std::string daten;
  const auto senke = [&](const char* d, std::size_t n) {
    daten.append(d, n);
    return true;
  };
  const HttpAntwort gut = HttpKlient(mitCa).Hole(server.Adresse(), senke);
  EXPECT_TRUE(gut.Erfolg()) << gut.beschreibung;
  EXPECT_EQ(daten, "über TLS");

  // The system's store does not know the test CA: refused, nothing read.
  daten.clear();
  const HttpAntwort ohne = HttpKlient(ohneCa).Hole(server.Adresse(), senke);
  EXPECT_FALSE(ohne.Erfolg());
  EXPECT_NE(ohne.fehler, HttpFehler::Keiner);
  EXPECT_TRUE(daten.empty());
  EXPECT_NE(ohne.beschreibung.find("certificate"), std::string::npos) << ohne.beschreibung;

  // The right CA, the wrong name: refused too.
  HttpEinstellungen falscherName = mitCa;
  falscherName.verbindeZu = {"falsch.example::127.0.0.1:"};
  std::string adresse = server.Adresse();
  adresse.replace(adresse.find("localhost"), 9, "falsch.example");
  const HttpAntwort fremd = HttpKlient(falscherName).Hole(adresse, senke);
  EXPECT_FALSE(fremd.Erfolg());
  EXPECT_NE(fremd.beschreibung.find("certificate"), std::string::npos) << fremd.beschreibung;
}

TEST_F(HttpKlientWindows, GehalteneVerbindungenTragenDieNaechstenAnfragen) {
  HttpVerbindungen verbindungen;
  for (int i = 0; i < 10; ++i) {
    std::string daten;
    const HttpAntwort antwort = HttpKlient::Hole(
        server.Adresse(),
        [&](const char* d, std::size_t n) {
          daten.append(d, n);
          return true;
        },
        {}, mitCa, verbindungen);
    EXPECT_TRUE(antwort.Erfolg()) << antwort.beschreibung;
    EXPECT_EQ(daten, "über TLS");
  }
  EXPECT_EQ(server.WarteAufAnfragen(10), 10u);
  EXPECT_EQ(server.Verbindungen(), 1u);

  // The connection verified against the test CA serves no request that trusts only
  // the system's store.
  const HttpAntwort ohne =
      HttpKlient::Hole(server.Adresse(), [](const char*, std::size_t) { return true; }, {}, ohneCa, verbindungen);
  EXPECT_FALSE(ohne.Erfolg());
  EXPECT_NE(ohne.beschreibung.find("certificate"), std::string::npos) << ohne.beschreibung;
}

}  // namespace
}  // namespace velmar
