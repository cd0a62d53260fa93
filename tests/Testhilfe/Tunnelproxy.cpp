/*
 * Notes the first line of each request, then tunnels the connection or answers 502. Bediene runs
 * on the server's thread while a test calls Anfragen from its own, so both take the lock and
 * Anfragen returns a copy.
 */
#include "Testhilfe/Tunnelproxy.h"

#include <charconv>

namespace velmar::test {

Tunnelproxy::Tunnelproxy() : server_([this](Rohverbindung& v) { Bediene(v); }) {}

std::vector<std::string> Tunnelproxy::Anfragen() const {
  std::lock_guard sperre(schutz_);
  return anfragen_;
}

void Tunnelproxy::Bediene(Rohverbindung& verbindung) {
  const std::string kopf = verbindung.LiesAnfrage();
  const std::string zeile = kopf.substr(0, kopf.find("\r\n"));
  {
    std::lock_guard sperre(schutz_);
    anfragen_.push_back(zeile);
  }
  // "CONNECT host:port HTTP/1.1"
  int port = 0;
  // In "CONNECT localhost:8443 HTTP/1.1" the last colon is at 17 and the last space at 22, so the
  // digits between them give 8443.
  const std::size_t doppelpunkt = zeile.rfind(':');
  const std::size_t leer = zeile.rfind(' ');
  if (zeile.starts_with("CONNECT ") && doppelpunkt != std::string::npos && leer > doppelpunkt)
    std::from_chars(zeile.data() + doppelpunkt + 1, zeile.data() + leer, port);
  // Leite returns false only before it has sent anything, so the 502 is then the first answer the
  // client sees.
  if (port <= 0 || !verbindung.Leite(port, "HTTP/1.1 200 Connection established\r\n\r\n"))
    verbindung.Sende("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
}

}  // namespace velmar::test
