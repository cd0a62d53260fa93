// HTTP GET over libcurl for the parts that fetch from servers: revocation lists
// and the update source. The body is streamed into a sink; what went wrong is a
// value (HttpAntwort), never an exception, except cancellation by the caller.
//
// Fixed rules, not settings: only http and https (also across redirects), never a
// redirect from https to http, no compression asked for, TLS peer and host name
// always verified, and the body of a response that is not 2xx is never read. A
// request may ask for pieces of a resource (Range, If-Range); what the answer
// brought is the caller's to judge, from its status and headers, before its body.
//
// A client holds only its settings; calls may run concurrently on one client,
// each with its own connection, closed at its end. A series of requests to the
// same servers keeps its connections open in an HttpVerbindungen.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace velmar {

// A piece of a resource: its bytes from `anfang` up to, not including, `ende`;
// without `ende` up to the resource's end.
struct HttpBytebereich {
  std::uint64_t anfang = 0;
  std::optional<std::uint64_t> ende;

  friend bool operator==(const HttpBytebereich&, const HttpBytebereich&) = default;
};

// What a Content-Range header says: "bytes A-B/N" (B the last byte, N the whole
// length or "*") of a 206, or "bytes */N" of a 416 (then `anfang` = `ende` = 0).
struct HttpInhaltsbereich {
  std::uint64_t anfang = 0;
  std::uint64_t ende = 0;  // exclusive
  std::optional<std::uint64_t> gesamt;

  // Nothing for anything but those two forms, for a piece that ends before it
  // begins, and for one that reaches beyond the whole length.
  static std::optional<HttpInhaltsbereich> Lies(std::string_view wert);
  friend bool operator==(const HttpInhaltsbereich&, const HttpInhaltsbereich&) = default;
};

struct HttpAntwort;

struct HttpEinstellungen {
  // Bound for the whole request: connecting, every redirect, headers and body.
  std::optional<std::chrono::milliseconds> zeitlimit;
  // Fails when no byte arrives for this long (also while connecting).
  std::optional<std::chrono::milliseconds> stillstand;
  // Fails when the declared length or the bytes received exceed this.
  std::optional<std::uint64_t> hoechstens;
  // Fails with Unvollstaendig when a declared length differs from the bytes received.
  bool laengePruefen = false;
  // Redirects followed at most; one more is refused.
  int umleitungen = 5;
  // Trusted certificates (PEM file) instead of the system's; for tests.
  std::filesystem::path zertifikate;
  // Judges the first address and every redirect target before it is asked;
  // a refused one ends the request with Abgelehnt.
  std::function<bool(std::string_view adresse)> erlaubt;
  // Connections to other hosts than named ("HOST:PORT:ZIEL:ZIELPORT", empty
  // parts match any port or keep it), libcurl's CURLOPT_CONNECT_TO; the names
  // still count for TLS and the Host header.
  std::vector<std::string> verbindeZu;
  // Sends this body with a POST instead of a GET, under the Content-Type
  // `postArt` (a time-stamp request). A POST follows no redirect: the first
  // response is the answer.
  std::optional<std::string> postDaten;
  std::string postArt;
  // Asks only for these pieces, in this order (a Range header); empty asks for the
  // whole resource. The answer says what came: a 206 with `bereich` or a multipart
  // body (see HttpAntwort::art), or a 200 with all of it.
  std::vector<HttpBytebereich> bereiche;
  // With `bereiche`: the validator (an ETag or a Last-Modified date, as the server
  // sent it) that the pieces must still belong to (If-Range); a server whose
  // resource changed since answers with all of it instead.
  std::string wennGleich;
  // Judges the headers of a 2xx response before its body is read (in the answer
  // so far: status, laenge, merkmal, geaendert, art, bereich); false stops the
  // transfer unread (Abgebrochen). What it raises ends the transfer and leaves
  // Hole unchanged.
  std::function<bool(const HttpAntwort& kopf)> kopf;
};

enum class HttpFehler {
  Keiner,               // a response arrived (any status); see HttpAntwort::Erfolg
  Unerreichbar,         // no connection, name resolution, TLS failure
  Abgerissen,           // the connection broke (reset, closed) once the request was sent
  Zeitueberschreitung,  // the time limit or the stall rule
  ZuGross,              // declared length or body beyond `hoechstens`
  Unvollstaendig,       // body shorter than its declared length
  Abgelehnt,            // an address or redirect the rules refuse, or too many redirects
  Abgebrochen,          // the sink asked to stop
};

struct HttpAntwort {
  HttpFehler fehler = HttpFehler::Keiner;
  // Status of the last response; 0 when none arrived.
  long status = 0;
  // The declared Content-Length of the last response, if any.
  std::optional<std::uint64_t> laenge;
  // Body bytes handed to the sink.
  std::uint64_t empfangen = 0;
  // The address of the last request (after redirects).
  std::string adresse;
  // libcurl's description of a failure, for logs.
  std::string beschreibung;
  // Headers of the last response as sent, empty when absent: its validators
  // (ETag, Last-Modified) and its Content-Type.
  std::string merkmal;
  std::string geaendert;
  std::string art;
  // Its Content-Range, when present and well-formed.
  std::optional<HttpInhaltsbereich> bereich;

  // A 2xx response whose body reached the sink completely.
  bool Erfolg() const noexcept { return fehler == HttpFehler::Keiner && status >= 200 && status <= 299; }
  // The transfer broke after it began (reset, stall, short body): asking again,
  // for the rest, may succeed.
  bool Fortsetzbar() const noexcept {
    return fehler == HttpFehler::Abgerissen || fehler == HttpFehler::Zeitueberschreitung ||
           fehler == HttpFehler::Unvollstaendig;
  }
};

// Receives the body piece by piece; false stops the transfer (HttpFehler::Abgebrochen).
// An exception thrown by the sink ends the transfer and leaves Hole unchanged.
using HttpSenke = std::function<bool(const char* daten, std::size_t anzahl)>;

// Connections kept open between requests: a request takes an idle connection that
// last served its scheme, host and port (or opens one) and gives it back after its
// answer, so a series of requests to one server connects and shakes hands for TLS
// once per connection, not once per request. libcurl reuses a connection only for
// a request with the same TLS and proxy rules; a response cut short (a failure
// status, a redirect, a stop) closes it. Requests may run at once, each on a
// connection of its own; the `behalten` idle connections used last are kept, the
// others close when their request ends. Outlives the requests that use it.
class HttpVerbindungen {
 public:
  explicit HttpVerbindungen(std::size_t behalten = 8);
  ~HttpVerbindungen();
  HttpVerbindungen(const HttpVerbindungen&) = delete;
  HttpVerbindungen& operator=(const HttpVerbindungen&) = delete;

 private:
  friend class HttpKlient;
  // One connection cache of libcurl that keeps at most one connection.
  struct Leitung;
  std::unique_ptr<Leitung> Nimm(const std::string& ursprung);
  void GibZurueck(std::unique_ptr<Leitung> leitung) noexcept;

  const std::size_t behalten_;
  std::mutex sperre_;
  std::vector<std::unique_ptr<Leitung>> frei_;  // the one used last at the back
};

class HttpKlient {
 public:
  explicit HttpKlient(HttpEinstellungen einstellungen = {});

  const HttpEinstellungen& Einstellungen() const noexcept { return einstellungen_; }

  // GET `adresse` with the client's settings, or with the given ones. Blocks;
  // a stop request ends the transfer at once and raises via WirfAbbruch().
  HttpAntwort Hole(std::string_view adresse, const HttpSenke& senke, std::stop_token stop = {}) const;
  static HttpAntwort Hole(std::string_view adresse, const HttpSenke& senke, std::stop_token stop,
                          const HttpEinstellungen& einstellungen);
  // The same over kept connections.
  static HttpAntwort Hole(std::string_view adresse, const HttpSenke& senke, std::stop_token stop,
                          const HttpEinstellungen& einstellungen, HttpVerbindungen& verbindungen);

 private:
  HttpEinstellungen einstellungen_;
};

}  // namespace velmar
