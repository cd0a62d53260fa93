/*
 * Runs a real nginx for a test, from making its certificates to counting what it served. The
 * constructor creates the certificates, then Starte picks two ports, writes the configuration and
 * an empty request log, launches the process and polls until both ports accept. A false from
 * Starte leads to another try with fresh ports; an exception ends construction. Anfragen parses
 * the log that Konfiguration sets up, so the log format and the parser must change together.
 */
#include "Testhilfe/Nginx.h"

#include <sstream>
#include <stdexcept>
#include <thread>

#include "Testhilfe/Befehl.h"
#include "Testhilfe/Sockel.h"

namespace velmar::test {

namespace {

namespace fs = std::filesystem;

// The search resumes behind the inserted text, so a replacement containing `was` is not replaced
// again. `was` must not be empty: an empty match is found at every position and the loop would not
// end.
std::string Ersetze(std::string text, std::string_view was, std::string_view durch) {
  for (auto pos = text.find(was); pos != std::string::npos; pos = text.find(was, pos + durch.size()))
    text.replace(pos, was.size(), durch);
  return text;
}

// A test CA and a server certificate for localhost and 127.0.0.1 signed by it.
void MacheZertifikate(const fs::path& ordner) {
  Schreibe(ordner / "server.ext",
           "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
           "extendedKeyUsage=serverAuth\n");
  FuehreOderWirf({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                     "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Nginx-Test-CA",
                     "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                     "keyUsage=critical,keyCertSign,cRLSign"},
                    ordner);
  FuehreOderWirf({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                     "server.key", "-out", "server.csr", "-subj", "/CN=localhost"},
                    ordner);
  // Needs the files of all the steps above: the request, the CA's certificate and key, and
  // server.ext, which puts the names that clients check into the certificate.
  FuehreOderWirf({"openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                     "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem"},
                    ordner);
}

// Every path in nginx's own terms: the host's, where nginx runs on the host.
std::string Konfiguration(const fs::path& arbeit, const fs::path& ordner, int http, int https,
                          const std::string& zusatz) {
  auto q = [](const fs::path& p) { return "\"" + WirtsPfad(p) + "\""; };
  // With http 8080, "{http}/neu" becomes "8080/neu". The same result goes into both server blocks,
  // so each can point at the other.
  std::string eigen = Ersetze(Ersetze(zusatz, "{http}", std::to_string(http)), "{https}", std::to_string(https));
  std::ostringstream k;
  // One process, no workers: nothing changes user, and the destructor ends it with one signal.
  k << "master_process off;\n"
    << "pid " << q(arbeit / "nginx.pid") << ";\n"
    << "error_log " << q(arbeit / "fehler.log") << " info;\n"
    << "events { worker_connections 256; }\n"
    << "http {\n"
    << "  log_format zeile '$request_uri $status';\n"
    << "  access_log " << q(arbeit / "anfragen.log") << " zeile;\n"
    << "  client_body_temp_path " << q(arbeit / "tmp/body") << ";\n"
    << "  proxy_temp_path " << q(arbeit / "tmp/proxy") << ";\n"
    << "  fastcgi_temp_path " << q(arbeit / "tmp/fastcgi") << ";\n"
    << "  uwsgi_temp_path " << q(arbeit / "tmp/uwsgi") << ";\n"
    << "  scgi_temp_path " << q(arbeit / "tmp/scgi") << ";\n"
    << "  default_type application/octet-stream;\n"
    << "  server {\n"
    << "    listen 127.0.0.1:" << http << ";\n"
    << "    root " << q(ordner) << ";\n"
    << eigen << "\n"
    << "  }\n"
    << "  server {\n"
    << "    listen 127.0.0.1:" << https << " ssl;\n"
    << "    ssl_certificate " << q(arbeit / "server.pem") << ";\n"
    << "    ssl_certificate_key " << q(arbeit / "server.key") << ";\n"
    << "    root " << q(ordner) << ";\n"
    << eigen << "\n"
    << "  }\n"
    << "}\n";
  return k.str();
}

}  // namespace

int FreierPort() { return Sockel::Lauscher().Port(); }

bool NimmtAn(int port) { return Sockel::Verbinde(port).has_value(); }

// The folder is made absolute because nginx resolves a relative root against its prefix, which is
// the working folder here.
Nginx::Nginx(fs::path ordner, std::string zusatz) : ordner_(fs::absolute(ordner)) {
  fs::create_directories(arbeit_ / "tmp");
  MacheZertifikate(arbeit_.Pfad());
  ca_ = arbeit_ / "ca.pem";
  // A port taken between choosing and binding it makes nginx fail; choose again.
  for (int versuch = 0; versuch < 5; ++versuch)
    if (Starte(zusatz)) return;
  std::string fehler;
  try {
    fehler = Lies(arbeit_ / "fehler.log");
  } catch (const std::exception&) {
  }
  throw std::runtime_error("nginx did not start:\n" + fehler);
}

Nginx::~Nginx() { Stoppe(); }

bool Nginx::Starte(const std::string& zusatz) {
  httpPort_ = FreierPort();
  // The first port is no longer held, so the second call may return the same number.
  do httpsPort_ = FreierPort();
  while (httpsPort_ == httpPort_);
  const fs::path konf = arbeit_ / "nginx.conf";
  Schreibe(konf, Konfiguration(arbeit_.Pfad(), ordner_, httpPort_, httpsPort_, zusatz));
  // Lets Anfragen read the log before the first request, and makes a new attempt count from zero.
  Schreibe(arbeit_ / "anfragen.log", "");

  try {
    // Without "daemon off" the started process would exit at once, and ProzessLaeuft would take
    // that for a failed start.
    StarteProzess({"nginx", "-p", WirtsPfad(arbeit_.Pfad()), "-e", WirtsPfad(arbeit_ / "fehler.log"), "-c",
                   WirtsPfad(konf), "-g", "daemon off;"},
                  arbeit_ / "ausgabe.log");
  } catch (const std::runtime_error& fehler) {
    throw std::runtime_error(std::string("cannot start nginx: ") + fehler.what());
  }

  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < ende) {
    // An early exit, as with a taken port, ends the attempt without waiting out the ten seconds.
    if (!ProzessLaeuft()) {
      prozess_.reset();
      return false;
    }
    if (NimmtAn(httpPort_) && NimmtAn(httpsPort_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  Stoppe();
  return false;
}

std::string Nginx::Http(std::string_view pfad) const {
  return "http://127.0.0.1:" + std::to_string(httpPort_) + std::string(pfad);
}

std::string Nginx::Https(std::string_view pfad) const {
  return "https://localhost:" + std::to_string(httpsPort_) + std::string(pfad);
}

std::size_t Nginx::Anfragen(std::string_view pfad) const {
  std::istringstream log(Lies(arbeit_ / "anfragen.log"));
  std::size_t anzahl = 0;
  for (std::string zeile; std::getline(log, zeile);) {
    // For "/liste.crl 404" the last space is at 10, which leaves "/liste.crl". The match is exact,
    // so "/liste.crl?x=1" is not counted for it; the status does not matter.
    auto leer = zeile.rfind(' ');
    if (leer == std::string::npos) continue;
    if (pfad.empty() || std::string_view(zeile).substr(0, leer) == pfad) ++anzahl;
  }
  return anzahl;
}

std::size_t Nginx::WarteAufAnfragen(std::size_t anzahl, std::string_view pfad,
                                    std::chrono::milliseconds hoechstens) const {
  const auto ende = std::chrono::steady_clock::now() + hoechstens;
  for (;;) {
    auto jetzt = Anfragen(pfad);
    // Counting comes before the look at the clock, so even a wait of zero reads the log once. When
    // time runs out the smaller count is returned, not thrown.
    if (jetzt >= anzahl || std::chrono::steady_clock::now() >= ende) return jetzt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace velmar::test
