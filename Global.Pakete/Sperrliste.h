// Stateless operations on one certificate revocation list (X.509 v2 CRL): the
// addresses a certificate names for its lists, and whether a list of the issuer
// names the certificate. A list that cannot be used (malformed, wrong issuer,
// bad signature, not fresh) answers Unbekannt; only missing arguments raise.
#pragma once

#include <openssl/x509.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Pakete/Asn1.h"
#include "Global.Pakete/Sperrstand.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::pakete {

class Sperrliste {
 public:
  Sperrliste() = delete;

  // Lists above this size are not read.
  static constexpr std::size_t HoechsteGroesse = 16 * 1024 * 1024;
  // How far a list's thisUpdate may lie ahead of the clock (clocks differ).
  static constexpr Dauer Vorlauf = std::chrono::minutes(10);

  // The http:// and https:// addresses (scheme in any case) of the full names of
  // the certificate's CRL distribution points, in order; other general names and
  // addresses are skipped. A malformed extension yields the addresses read up to
  // the fault.
  static std::vector<std::string> Adressen(const X509* zertifikat);

  // Looks the certificate up in the list bytes (DER). With Gut or Gesperrt,
  // `naechste` is the list's nextUpdate (nothing when it has none); otherwise nothing.
  static Sperrstand Pruefe(std::string_view liste, const X509* aussteller, const X509* zertifikat, Zeitpunkt jetzt,
                           std::optional<Zeitpunkt>& naechste);

  // Whether the signature over `signiert` verifies with the issuer's key under
  // the algorithm: RSA PKCS #1 v1.5 or ECDSA, with SHA-256, SHA-384 or SHA-512.
  static bool SignaturStimmt(std::string_view algorithmus, std::string_view signiert, std::string_view signatur,
                             const X509* aussteller);

  // UTCTime or GeneralizedTime (universal 23 or 24, constructed or not).
  static bool IstZeit(const Asn1Tag& tag) noexcept;
  // Reads the next element as UTCTime when it is tagged so, else as GeneralizedTime.
  static std::optional<Zeitpunkt> Zeit(Asn1Leser& leser) noexcept;
  // The serial number bytes without leading zero bytes, at least one byte kept.
  static std::string Kurz(std::string_view seriennummer);
};

}  // namespace velmar::pakete
