// Owners for the OpenSSL objects the certificate code handles, so that every
// object is released on every path, and the shared certificate and key handles
// the package check passes around.
#pragma once

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velmar::zertifikate {

// Calls the OpenSSL release function F on the object.
template <auto F>
struct Freigabe {
  template <typename T>
  void operator()(T* objekt) const noexcept {
    F(objekt);
  }
};

using X509Zeiger = std::unique_ptr<X509, Freigabe<X509_free>>;
using SchluesselZeiger = std::unique_ptr<EVP_PKEY, Freigabe<EVP_PKEY_free>>;
using SperrlisteZeiger = std::unique_ptr<X509_CRL, Freigabe<X509_CRL_free>>;
using RevokedZeiger = std::unique_ptr<X509_REVOKED, Freigabe<X509_REVOKED_free>>;
using ErweiterungZeiger = std::unique_ptr<X509_EXTENSION, Freigabe<X509_EXTENSION_free>>;
using NameZeiger = std::unique_ptr<X509_NAME, Freigabe<X509_NAME_free>>;
using StoreZeiger = std::unique_ptr<X509_STORE, Freigabe<X509_STORE_free>>;
using StoreKontextZeiger = std::unique_ptr<X509_STORE_CTX, Freigabe<X509_STORE_CTX_free>>;
using BioZeiger = std::unique_ptr<BIO, Freigabe<BIO_free_all>>;
using MdKontextZeiger = std::unique_ptr<EVP_MD_CTX, Freigabe<EVP_MD_CTX_free>>;
using PkeyKontextZeiger = std::unique_ptr<EVP_PKEY_CTX, Freigabe<EVP_PKEY_CTX_free>>;
using BignumZeiger = std::unique_ptr<BIGNUM, Freigabe<BN_free>>;
using Asn1ObjektZeiger = std::unique_ptr<ASN1_OBJECT, Freigabe<ASN1_OBJECT_free>>;
using Asn1IntegerZeiger = std::unique_ptr<ASN1_INTEGER, Freigabe<ASN1_INTEGER_free>>;
using Asn1TextZeiger = std::unique_ptr<ASN1_OCTET_STRING, Freigabe<ASN1_OCTET_STRING_free>>;
using Asn1ZeitZeiger = std::unique_ptr<ASN1_TIME, Freigabe<ASN1_TIME_free>>;

// A stack of certificates that owns its elements.
struct X509StapelFreigabe {
  void operator()(STACK_OF(X509) * stapel) const noexcept { sk_X509_pop_free(stapel, X509_free); }
};
using X509Stapel = std::unique_ptr<STACK_OF(X509), X509StapelFreigabe>;

// The EKU extension decoded: a stack of object identifiers.
struct OidStapelFreigabe {
  void operator()(STACK_OF(ASN1_OBJECT) * stapel) const noexcept {
    sk_ASN1_OBJECT_pop_free(stapel, ASN1_OBJECT_free);
  }
};
using OidStapel = std::unique_ptr<STACK_OF(ASN1_OBJECT), OidStapelFreigabe>;

// A certificate shared read-only between trust sets, checks and threads. Never
// null where an operation takes one; a null handle is a missing argument.
using Zertifikat = std::shared_ptr<X509>;
// A key pair (or only a public key), shared the same way.
using Schluessel = std::shared_ptr<EVP_PKEY>;

// Takes over an owned object into a shared handle.
Zertifikat Teile(X509Zeiger zertifikat);
Schluessel Teile(SchluesselZeiger schluessel);
// A further owner of a certificate that another owner holds (X509_up_ref).
X509Zeiger Mitbesitz(X509* zertifikat);

// A memory BIO to write into, and what was written to it.
BioZeiger NeuerSpeicherBio();
std::string BioInhalt(BIO* bio);

// Big-endian bytes of a number without leading zero bytes (one byte for 0).
std::string GrosseEndeBytes(std::uint64_t zahl);

// The OpenSSL error queue as one text ("" when empty); empties the queue.
std::string OpenSslFehlertext();
// Raises Fehler(UngueltigeOperation) "{was}: {OpenSSL's text}": for failures of
// OpenSSL on data this program made itself.
[[noreturn]] void WirfOpenSsl(std::string_view was);

}  // namespace velmar::zertifikate
