// Time stamps over a package's signature value (RFC 3161): made here from a
// time-stamping key and certificate, or asked of a time-stamping authority over
// HTTP with a standard request (POST, "application/timestamp-query"). Either
// way the token is taken only when the launcher's own token check accepts it
// for that signature value, so the tool never writes a stamp that the launcher
// would refuse for its form.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/HttpKlient.h"

namespace velmar::werkzeug {

class Zeitstempelung {
 public:
  // The token's DER bytes for the signature value; nothing and the reason.
  using Stempel = std::function<std::optional<std::string>(std::string_view wert, std::string& meldung)>;

  // The policy the tool's own stamps name (an identifier of the example arc).
  static constexpr const char* Richtlinie = "2.999.1";
  // A time-stamp response is a few kilobytes; the token itself is bounded by the check.
  static constexpr std::uint64_t HoechsteAntwort = 1024 * 1024;

  // Stamps with this authority: its certificate must name the time-stamping
  // usage (critical, as RFC 3161 asks); `kette` travels in the token besides it.
  static Stempel Lokal(zertifikate::Ausweis stelle, std::vector<zertifikate::Zertifikat> kette);
  // Asks the authority at the http or https address.
  static Stempel Ueber(std::string adresse, HttpEinstellungen einstellungen = {});

  // A TimeStampReq (DER): SHA-256 imprint of the value, the nonce, and the
  // authority asked for its certificate.
  static std::string Anfrage(std::string_view wert, std::uint64_t nonce);
  // The token of a TimeStampResp that grants the request with this nonce and
  // passes the launcher's token check for the value; nothing and the reason.
  static std::optional<std::string> Token(std::string_view antwort, std::string_view wert,
                                          std::uint64_t nonce, std::string& meldung);
};

}  // namespace velmar::werkzeug
