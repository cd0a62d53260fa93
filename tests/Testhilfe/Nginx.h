// A real nginx on 127.0.0.1 for tests that talk HTTP: serves one folder over
// plain http and over https (a test certificate for "localhost" and 127.0.0.1,
// signed by a test CA whose PEM file the client is given), on free ports, and
// counts the requests it answered from its access log. Stopped in the destructor.
// Under Wine it is the host's nginx, its files named by the host's paths.
//
//   velmar::test::Nginx server(ordner.Pfad());
//   klient.Hole(server.Http("/liste.crl"), ...);
//   EXPECT_EQ(server.WarteAufAnfragen(1, "/liste.crl"), 1u);
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Testhilfe/Kind.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {

class Nginx {
 public:
  // `zusatz` goes into both server blocks, with "{http}" and "{https}" replaced by
  // the ports, e.g. "location = /alt { return 302 http://127.0.0.1:{http}/neu; }".
  explicit Nginx(std::filesystem::path ordner, std::string zusatz = {});
  ~Nginx();
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  int HttpPort() const { return httpPort_; }
  int HttpsPort() const { return httpsPort_; }
  // "http://127.0.0.1:{port}{pfad}"
  std::string Http(std::string_view pfad) const;
  // "https://localhost:{port}{pfad}"
  std::string Https(std::string_view pfad) const;
  // The test CA's certificate (PEM) that the https server's certificate chains to.
  const std::filesystem::path& Zertifizierungsstelle() const { return ca_; }

  // Requests answered so far, all or only those for `pfad` (path and query as
  // requested). nginx logs a request just after its answer, so a count that a
  // test expects to have risen is better read with WarteAufAnfragen.
  std::size_t Anfragen(std::string_view pfad = {}) const;
  // Waits until at least `anzahl` requests are logged (or the time is up) and
  // returns the count then.
  std::size_t WarteAufAnfragen(std::size_t anzahl, std::string_view pfad = {},
                               std::chrono::milliseconds hoechstens = std::chrono::seconds(5)) const;

 private:
  bool Starte(const std::string& zusatz);

  // The running nginx, as each system runs it (Nginx_posix.cpp, Nginx_windows.cpp).
  struct Prozess;
  struct ProzessEnde {
    void operator()(Prozess* prozess) const noexcept;
  };
  // Starts nginx with the arguments, its output and error into the file;
  // std::runtime_error when it cannot be started.
  void StarteProzess(const std::vector<std::string>& argumente, const std::filesystem::path& ausgabe);
  bool ProzessLaeuft() const;
  void Stoppe() noexcept;

  TempOrdner arbeit_;
  std::filesystem::path ordner_;
  std::filesystem::path ca_;
  int httpPort_ = 0;
  int httpsPort_ = 0;
  std::unique_ptr<Prozess, ProzessEnde> prozess_;
};

// A port on 127.0.0.1 that was free a moment ago.
int FreierPort();
// True when something accepts connections on the port of 127.0.0.1.
bool NimmtAn(int port);

}  // namespace velmar::test
