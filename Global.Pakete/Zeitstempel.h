// Verification of an RFC 3161 time-stamp token over a package's signature
// value: the CMS structure, the authority's RSA signature over the signed
// attributes, their binding to the token content, the authority's usage and the
// token's message imprint. The authority's chain is not validated here.
//
// Every verdict is a German message (or none); nothing in a token raises.
#pragma once

#include <openssl/x509.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Global.Pakete/Asn1.h"
#include "Global.Pakete/Zeitstempeltoken.h"
#include "Plattform/Fehlermeldung.h"

namespace velmar::pakete {

class Zeitstempel {
 public:
  Zeitstempel() = delete;

  static constexpr std::size_t HoechsteGroesse = 65536;
  static constexpr std::size_t HoechsteZertifikate = 20;

  // The check the package signature calls: false with a message and no facts,
  // or true with the facts and an empty message. No token, an empty one or one
  // above HoechsteGroesse is refused before it is read.
  static bool PruefeToken(std::optional<std::string_view> token, std::string_view signaturwert,
                          std::optional<Zeitstempeltoken>& fakten, std::string& meldung);

  // The verification itself: the message of the first failed step, or none and the facts.
  static Fehlermeldung Pruefe(std::string_view token, std::string_view signaturwert,
                              std::optional<Zeitstempeltoken>& fakten);

  // True when the certificate's first extended-key-usage extension names time
  // stamping (1.3.6.1.5.5.7.3.8). `zertifikat` is required.
  static bool FuerZeitstempel(const X509* zertifikat);

  // Reads an AlgorithmIdentifier: its object identifier; the parameters are skipped.
  static std::optional<std::string> LiesAlgorithmus(Asn1Leser& leser);
  // "SHA256", "SHA384" or "SHA512" for the digest identifiers; nothing otherwise.
  static std::optional<std::string> HashName(std::string_view oid);
  // The digest of that name: SHA-512, SHA-384, and SHA-256 for any other name.
  static std::string HashDaten(std::string_view name, std::string_view daten);
};

}  // namespace velmar::pakete
