#include "Testhilfe/Nginx.h"

#include <cstdint>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Testhilfe/Befehl.h"
#include "Testhilfe/Sockel.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::test {

namespace {

namespace fs = std::filesystem;

// Searching goes on behind the inserted text, so a `durch` that contains `was` is not replaced
// again. `was` must not be empty: it would be found at every position and the loop would not end.
std::string Ersetze(std::string text, std::string_view was, std::string_view durch) {
  for (auto pos = text.find(was); pos != std::string::npos; pos = text.find(was, pos + durch.size()))
    text.replace(pos, was.size(), durch);
  return text;
}

// A test CA and a server certificate for localhost and 127.0.0.1 signed by it.
void MacheZertifikate(const fs::path& ordner) {
  // The names stand in subjectAltName because TLS clients check the host against it rather than
  // the CN.
  Schreibe(ordner / "server.ext",
           "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
           "extendedKeyUsage=serverAuth\n");
  // The CA comes first, since signing needs its key and certificate. `-nodes` leaves the keys
  // without a passphrase, which nobody could type in a test.
  FuehreOderWirf({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                     "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Nginx-Test-CA",
                     "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                     "keyUsage=critical,keyCertSign,cRLSign"},
                    ordner);
  FuehreOderWirf({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                     "server.key", "-out", "server.csr", "-subj", "/CN=localhost"},
                    ordner);
  FuehreOderWirf({"openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                     "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem"},
                    ordner);
}

// Every path in nginx's own terms: the host's, where nginx runs on the host.
std::string Konfiguration(const fs::path& arbeit, const fs::path& ordner, int http, int https,
                          const std::string& zusatz) {
  // Quoted, so that a path with a space or semicolon stays one word.
  auto q = [](const fs::path& p) { return "\"" + WirtsPfad(p) + "\""; };
  // The same text goes into both server blocks, and through the placeholders it can name either
  // port.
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
    // The connection's serial number and the body bytes of each request.
    << "  log_format verbindung '$connection $body_bytes_sent $request_uri';\n"
    << "  access_log " << q(arbeit / "verbindungen.log") << " verbindung;\n"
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

// The listener is gone when the statement ends: the port is free at that moment, but not reserved.
int FreierPort() { return Sockel::Lauscher().Port(); }

bool NimmtAn(int port) { return Sockel::Verbinde(port).has_value(); }

// An absolute folder, because nginx would resolve a relative root against its own prefix, the work
// folder.
Nginx::Nginx(fs::path ordner, std::string zusatz) : ordner_(fs::absolute(ordner)) {
  // nginx creates the last folder of each temporary path itself, but not the parent.
  fs::create_directories(arbeit_ / "tmp");
  MacheZertifikate(arbeit_.Pfad());
  ca_ = arbeit_ / "ca.pem";
  // A port taken between choosing and binding it makes nginx fail; choose again.
  for (int versuch = 0; versuch < 5; ++versuch)
    if (Starte(zusatz)) return;
  std::string fehler;
  // The log can be missing when nginx failed early; the error below is then thrown without it.
  try {
    fehler = Lies(arbeit_ / "fehler.log");
  } catch (const std::exception&) {
  }
  throw std::runtime_error("nginx did not start:\n" + fehler);
}

Nginx::~Nginx() { Stoppe(); }

// False asks for another try with new ports: nginx ended, or did not accept on both within ten
// seconds. A program that cannot be started at all throws instead, since other ports would not
// help.
bool Nginx::Starte(const std::string& zusatz) {
  httpPort_ = FreierPort();
  // The first port is free again by now, so the same number can come back.
  do httpsPort_ = FreierPort();
  while (httpsPort_ == httpPort_);
  const fs::path konf = arbeit_ / "nginx.conf";
  Schreibe(konf, Konfiguration(arbeit_.Pfad(), ordner_, httpPort_, httpsPort_, zusatz));
  // Empty logs let the counting methods read before the first request, and drop what a failed try
  // left.
  Schreibe(arbeit_ / "anfragen.log", "");
  Schreibe(arbeit_ / "verbindungen.log", "");

  try {
    // `-e` names the error log before the configuration is read. With `daemon off` nginx stays the
    // process that was started, the one ProzessLaeuft watches.
    StarteProzess({"nginx", "-p", WirtsPfad(arbeit_.Pfad()), "-e", WirtsPfad(arbeit_ / "fehler.log"), "-c",
                   WirtsPfad(konf), "-g", "daemon off;"},
                  arbeit_ / "ausgabe.log");
  } catch (const std::runtime_error& fehler) {
    throw std::runtime_error(std::string("cannot start nginx: ") + fehler.what());
  }

  bool laeuft = true;
  const bool bereit = WarteBis(
      [&] {
        laeuft = ProzessLaeuft();
        return !laeuft || (NimmtAn(httpPort_) && NimmtAn(httpsPort_));
      },
      std::chrono::seconds(10));
  // Checked before `bereit`, which is also true when the process has ended.
  if (!laeuft) {
    prozess_.reset();
    return false;
  }
  if (bereit) return true;
  // Still running but not accepting: it must end before the next try writes the same files.
  Stoppe();
  return false;
}

std::string Nginx::Http(std::string_view pfad) const {
  return "http://127.0.0.1:" + std::to_string(httpPort_) + std::string(pfad);
}

std::string Nginx::Https(std::string_view pfad) const {
  return "https://localhost:" + std::to_string(httpsPort_) + std::string(pfad);
}

// Cuts each line at its last space, before the status: "/a?b=1 200" counts for "/a?b=1", not for
// "/a". An empty `pfad` counts every request.
std::size_t Nginx::Anfragen(std::string_view pfad) const {
  std::istringstream log(Lies(arbeit_ / "anfragen.log"));
  std::size_t anzahl = 0;
  for (std::string zeile; std::getline(log, zeile);) {
    auto leer = zeile.rfind(' ');
    if (leer == std::string::npos) continue;
    if (pfad.empty() || std::string_view(zeile).substr(0, leer) == pfad) ++anzahl;
  }
  return anzahl;
}

namespace {

// Each line of the connection log: serial number, body bytes, path and query.
template <typename F>
void JedeVerbindungszeile(const std::string& log, F&& zeile) {
  std::istringstream text(log);
  for (std::string z; std::getline(text, z);) {
    std::istringstream teile(z);
    std::string verbindung, pfad;
    std::uint64_t bytes = 0;
    // A line that lacks a part or whose byte count is no number is passed over.
    if (teile >> verbindung >> bytes >> pfad) zeile(verbindung, bytes, pfad);
  }
}

}  // namespace

// Requests on a kept connection share its number: lines "7 10 /a", "7 20 /b" and "8 5 /a" give 2.
// A connection without a request has no line.
std::size_t Nginx::Verbindungen() const {
  std::set<std::string> verbindungen;
  JedeVerbindungszeile(Lies(arbeit_ / "verbindungen.log"),
                       [&](const std::string& v, std::uint64_t, const std::string&) { verbindungen.insert(v); });
  return verbindungen.size();
}

// Bodies only, without headers. The three lines above give 15 for "/a" and 35 for an empty `pfad`.
std::uint64_t Nginx::Bytes(std::string_view pfad) const {
  std::uint64_t summe = 0;
  JedeVerbindungszeile(Lies(arbeit_ / "verbindungen.log"), [&](const std::string&, std::uint64_t b, const std::string& p) {
    if (pfad.empty() || p == pfad) summe += b;
  });
  return summe;
}

// nginx logs a request when it is finished, which can be after the client has its answer. The
// wait's result is dropped: after a timeout the caller gets the real count, which can also exceed
// `anzahl`.
std::size_t Nginx::WarteAufAnfragen(std::size_t anzahl, std::string_view pfad,
                                    std::chrono::milliseconds hoechstens) const {
  WarteBis([&] { return Anfragen(pfad) >= anzahl; }, hoechstens);
  return Anfragen(pfad);
}

}  // namespace velmar::test
