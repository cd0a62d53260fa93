/*
 * Copies encoded pieces out of OpenSSL certificates and verifies signatures with their keys. The
 * results are owned strings, independent of the certificate's lifetime. Failures become an empty
 * string, nothing or false, and the paths where OpenSSL may have queued errors clear that queue
 * before returning.
 */
#include "Global.Pakete/Zertifikatsteile.h"

#include <openssl/err.h>
#include <openssl/rsa.h>

#include "Global.Pakete/Asn1.h"
#include "Global.Zertifikate/OpenSsl.h"

namespace velmar::pakete {

namespace {

const unsigned char* Bytes(std::string_view d) { return reinterpret_cast<const unsigned char*>(d.data()); }

std::string NameDer(const X509_NAME* name) {
  const unsigned char* der = nullptr;
  std::size_t laenge = 0;
  // The bytes returned here belong to the name object, so they are copied below and not freed.
  if (name == nullptr || X509_NAME_get0_der(name, &der, &laenge) != 1) {
    ERR_clear_error();
    return {};
  }
  return std::string(reinterpret_cast<const char*>(der), laenge);
}

}  // namespace

std::string Zertifikatsteile::SubjektDer(const X509& zertifikat) { return NameDer(X509_get_subject_name(&zertifikat)); }

std::string Zertifikatsteile::AusstellerDer(const X509& zertifikat) {
  return NameDer(X509_get_issuer_name(&zertifikat));
}

std::string Zertifikatsteile::Seriennummer(const X509& zertifikat) {
  // Starting from a null pointer makes i2d_ASN1_INTEGER allocate the buffer, which must be
  // released with OPENSSL_free once copied.
  unsigned char* der = nullptr;
  const int laenge = i2d_ASN1_INTEGER(X509_get0_serialNumber(&zertifikat), &der);
  if (laenge <= 0) {
    ERR_clear_error();
    return {};
  }
  std::string kodiert(reinterpret_cast<const char*>(der), static_cast<std::size_t>(laenge));
  OPENSSL_free(der);
  // Strips tag and length but keeps a leading sign byte: serial 0x80 is encoded as 02 02 00 80 and
  // yields 00 80.
  Asn1Leser leser(kodiert, Asn1Regeln::Der);
  auto inhalt = leser.Ganzzahl();
  return inhalt ? std::string(*inhalt) : std::string();
}

std::optional<std::string> Zertifikatsteile::Erweiterung(const X509& zertifikat, int nid) {
  // Starting at -1 searches from the beginning; a negative result means there is no such
  // extension, or a failure.
  const int stelle = X509_get_ext_by_NID(&zertifikat, nid, -1);
  if (stelle < 0) return std::nullopt;
  const ASN1_OCTET_STRING* wert = X509_EXTENSION_get_data(X509_get_ext(&zertifikat, stelle));
  if (wert == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(wert)),
                     static_cast<std::size_t>(ASN1_STRING_length(wert)));
}

bool Zertifikatsteile::HatVerwendung(const X509& zertifikat, std::string_view oid) {
  auto wert = Erweiterung(zertifikat, NID_ext_key_usage);
  if (!wert) return false;
  Asn1Leser aussen(*wert, Asn1Regeln::Der);
  auto verwendungen = aussen.Sequenz();
  if (!verwendungen) return false;
  while (verwendungen->HatMehr()) {
    auto kennung = verwendungen->Oid();
    // Reading stops at the first match, so an undecodable entry counts against the certificate
    // just when it stands before the wanted one.
    if (!kennung) return false;
    if (*kennung == oid) return true;
  }
  return false;
}

bool Zertifikatsteile::SignaturGilt(const X509& zertifikat, int schluesselart, const EVP_MD* digest,
                                    std::string_view daten, std::string_view signatur) {
  EVP_PKEY* schluessel = X509_get0_pubkey(&zertifikat);
  // Fixing the key kind up front keeps a key of another kind from being used under the caller's
  // expectation.
  if (schluessel == nullptr || EVP_PKEY_get_base_id(schluessel) != schluesselart || digest == nullptr) {
    ERR_clear_error();
    return false;
  }
  zertifikate::MdKontextZeiger kontext(EVP_MD_CTX_new());
  EVP_PKEY_CTX* schluesselKontext = nullptr;
  // The steps run left to right and stop at the first failure. EVP_DigestVerify returns 0 for a
  // mismatch and may return a negative value for errors, so the comparison with 1 is needed. The
  // key context belongs to kontext and is not freed separately.
  bool gilt = kontext && EVP_DigestVerifyInit(kontext.get(), &schluesselKontext, digest, nullptr, schluessel) == 1 &&
              (schluesselart != EVP_PKEY_RSA ||
               EVP_PKEY_CTX_set_rsa_padding(schluesselKontext, RSA_PKCS1_PADDING) == 1) &&
              EVP_DigestVerify(kontext.get(), Bytes(signatur), signatur.size(), Bytes(daten), daten.size()) == 1;
  // A failed verification can leave entries in the thread's error queue, where a later OpenSSL
  // call could mistake them for its own.
  ERR_clear_error();
  return gilt;
}

}  // namespace velmar::pakete
