// Pieces of an X.509 certificate exactly as they are encoded in it, for the
// byte-for-byte comparisons of revocation lists and time-stamp tokens, and the
// RSA and ECDSA signature checks they share.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <optional>
#include <string>
#include <string_view>

namespace velmar::pakete {

class Zertifikatsteile {
 public:
  Zertifikatsteile() = delete;

  // The DER encoding of the subject and of the issuer name.
  static std::string SubjektDer(const X509& zertifikat);
  static std::string AusstellerDer(const X509& zertifikat);
  // The contents octets of the serial number's INTEGER (two's complement).
  static std::string Seriennummer(const X509& zertifikat);
  // The value (DER inside the OCTET STRING) of the first extension of that kind.
  static std::optional<std::string> Erweiterung(const X509& zertifikat, int nid);
  // True when the first extended-key-usage extension lists the dotted identifier;
  // false without one, or when it does not decode. The identifier for any usage
  // has no special meaning.
  static bool HatVerwendung(const X509& zertifikat, std::string_view oid);

  // Verifies the signature over `daten` with the certificate's public key, which
  // must be of the kind `schluesselart` (EVP_PKEY_RSA with PKCS #1 v1.5 padding,
  // or EVP_PKEY_EC with a DER signature). Failures of OpenSSL count as false.
  static bool SignaturGilt(const X509& zertifikat, int schluesselart, const EVP_MD* digest, std::string_view daten,
                           std::string_view signatur);
};

}  // namespace velmar::pakete
