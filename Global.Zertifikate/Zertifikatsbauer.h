// Certificates as the package check sees them (loaded from DER, fingerprint
// text), and a builder for the certificates that tests, benchmarks and the
// publisher's tool make: keys, self-signed roots, intermediates, code-signing
// and time-stamping certificates with chosen names, validity, constraints,
// usages, revocation-list addresses and further extensions.
//
//   auto wurzel = Zertifikatsbauer::Wurzel("Test-Root").Baue();
//   auto zwischen = Zertifikatsbauer::Zwischenstelle("Test-CA").Baue(wurzel);
//   auto signierer = Zertifikatsbauer::Codesignatur("Velmar GmbH").Baue(zwischen);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Global.Zertifikate/OpenSsl.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::zertifikate {

// Usage identifiers of extended key usage.
inline constexpr const char* Codesignatur = "1.3.6.1.5.5.7.3.3";
inline constexpr const char* Zeitstempelung = "1.3.6.1.5.5.7.3.8";
inline constexpr const char* JedeVerwendung = "2.5.29.37.0";

// A certificate with the private key of its subject: what signs further
// certificates, lists, packages and tokens.
struct Ausweis {
  Zertifikat zertifikat;
  Schluessel schluessel;
};

enum class Digest { Sha1, Sha256, Sha384, Sha512 };
// The OpenSSL digest of the kind.
const EVP_MD* DigestVon(Digest digest) noexcept;

class Zertifikatsbauer {
 public:
  // --- Certificates as outside data ---

  // Loads one DER-encoded X.509 certificate; the bytes must hold exactly one.
  // Nothing when they do not.
  static std::optional<Zertifikat> AusDer(std::string_view der);
  // As AusDer, but an unreadable certificate raises Fehler(UngueltigeDaten).
  static Zertifikat LiesDer(std::string_view der);
  // The complete DER encoding. `zertifikat` is required.
  static std::string Der(const Zertifikat& zertifikat);
  static std::string Der(const X509& zertifikat);
  // SHA-256 over the DER encoding: 32 upper-case hex pairs joined by ":" (95
  // characters). `zertifikat` is required.
  static std::string Fingerabdruck(const Zertifikat& zertifikat);
  static std::string Fingerabdruck(const X509& zertifikat);
  // PEM text ("-----BEGIN CERTIFICATE-----").
  static std::string Pem(const Zertifikat& zertifikat);

  // --- Keys ---

  static Schluessel NeuerRsaSchluessel(unsigned bits = 2048);
  // A key on a named curve ("P-256", "P-384", "P-521", "P-224", "P-192", ...).
  static Schluessel NeuerEcSchluessel(std::string_view kurve = "P-256");
  // The private key as unencrypted PKCS #8, PEM and DER.
  static std::string SchluesselPem(const Schluessel& schluessel);
  static std::string SchluesselDer(const Schluessel& schluessel);
  // Reads a private key in PEM or DER (PKCS #8 or the key's own form); nothing
  // when the bytes hold none.
  static std::optional<Schluessel> LiesSchluessel(std::string_view pemOderDer);

  // --- Building ---

  // Presets; each can be changed further before Baue.
  // A root: CA without path length, key usage keyCertSign and cRLSign.
  static Zertifikatsbauer Wurzel(std::string_view name);
  // An intermediate: as a root, to be signed by its issuer.
  static Zertifikatsbauer Zwischenstelle(std::string_view name, std::optional<int> pfadlaenge = std::nullopt);
  // A code-signing end certificate: subject CN and O = `organisation`, not a CA,
  // digitalSignature, extended key usage code signing.
  static Zertifikatsbauer Codesignatur(std::string_view organisation);
  // A time-stamping end certificate: not a CA, digitalSignature, extended key
  // usage time stamping, marked critical.
  static Zertifikatsbauer Zeitstempelstelle(std::string_view name);

  // An empty certificate: no name, no extensions, a fresh RSA 2048 key when none
  // is set, valid from one day ago for a year, a random positive 16-byte serial,
  // signed with SHA-256, with subject and authority key identifiers.
  Zertifikatsbauer();

  // Adds a relative distinguished name of one attribute ("CN", "O", "OU", "C",
  // or a dotted identifier), UTF-8 text. `mitVorigem` adds the attribute to the
  // previous name instead (a name with several attributes).
  Zertifikatsbauer& Namensteil(std::string_view feld, std::string_view wert, bool mitVorigem = false);
  // Replaces the subject with the single common name.
  Zertifikatsbauer& Name(std::string_view cn);
  Zertifikatsbauer& MitSchluessel(Schluessel schluessel);
  Zertifikatsbauer& Gueltig(Zeitpunkt von, Zeitpunkt bis);
  // Big-endian bytes of the serial, written as they are (a leading 0x00 stays).
  Zertifikatsbauer& Seriennummer(std::string_view bytes);
  Zertifikatsbauer& Seriennummer(std::uint64_t nummer);
  Zertifikatsbauer& SigniertMit(Digest digest);

  // Basic constraints, critical: CA with an optional path length, or no CA.
  Zertifikatsbauer& Zertifizierungsstelle(std::optional<int> pfadlaenge = std::nullopt);
  Zertifikatsbauer& KeineZertifizierungsstelle();
  // Key usage in OpenSSL's words ("digitalSignature,keyCertSign,cRLSign"), critical.
  Zertifikatsbauer& Schluesselverwendung(std::string_view verwendungen);
  // Extended key usage with the dotted identifiers, in order.
  Zertifikatsbauer& ErweiterteVerwendung(std::vector<std::string> oids, bool kritisch = false);
  // One more distribution point with this address (any URI text, in order).
  Zertifikatsbauer& Sperrlistenadresse(std::string_view adresse);
  // Any extension: dotted identifier, DER of its value, criticality.
  Zertifikatsbauer& Erweiterung(std::string_view oid, std::string_view der, bool kritisch);
  // Leaves out an extension set before by a preset ("basicConstraints",
  // "keyUsage", "extendedKeyUsage", "crlDistributionPoints").
  Zertifikatsbauer& Ohne(std::string_view erweiterung);
  Zertifikatsbauer& OhneSchluesselkennungen();

  // Self-signed with the subject's own key.
  Ausweis Baue() const;
  // Signed by the issuer; the issuer's subject becomes this certificate's issuer.
  Ausweis Baue(const Ausweis& aussteller) const;

 private:
  Ausweis BaueMit(const X509* aussteller, EVP_PKEY* ausstellerSchluessel, const Schluessel& eigener) const;

  struct Namensattribut {
    std::string feld;
    std::string wert;
    bool mitVorigem;
  };
  struct Zusatz {
    std::string name;  // OpenSSL's short name or a dotted identifier
    std::string wert;  // configuration text, or DER when `roh`
    bool kritisch;
    bool roh;
  };
  // Sets a configured extension, replacing one of the same name in its place.
  void SetzeZusatz(Zusatz zusatz);

  std::vector<Namensattribut> name_;
  Schluessel schluessel_;
  Zeitpunkt von_;
  Zeitpunkt bis_;
  std::string seriennummer_;
  Digest digest_ = Digest::Sha256;
  std::vector<Zusatz> zusaetze_;
  std::vector<std::string> sperrlistenadressen_;
  bool schluesselkennungen_ = true;
};

}  // namespace velmar::zertifikate
