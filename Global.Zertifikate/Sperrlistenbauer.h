// A builder for certificate revocation lists (X.509 v2 CRLs) signed by an
// issuer, for tests, benchmarks and the publisher's tool.
//
//   std::string der = Sperrlistenbauer().Gesperrt(serial).Baue(zwischen);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::zertifikate {

class Sperrlistenbauer {
 public:
  // thisUpdate one hour ago, nextUpdate in seven days, nothing revoked, SHA-256.
  Sperrlistenbauer();

  // Revokes a serial: big-endian bytes, or a number.
  Sperrlistenbauer& Gesperrt(std::string_view seriennummer);
  Sperrlistenbauer& Gesperrt(std::uint64_t seriennummer);
  // Revokes the certificate's own serial.
  Sperrlistenbauer& Gesperrt(const Zertifikat& zertifikat);
  Sperrlistenbauer& DieseAktualisierung(Zeitpunkt zeit);
  // Nothing leaves nextUpdate out.
  Sperrlistenbauer& NaechsteAktualisierung(std::optional<Zeitpunkt> zeit);
  Sperrlistenbauer& SigniertMit(Digest digest);

  // The DER bytes of the list, issuer name and signature from `aussteller`.
  std::string Baue(const Ausweis& aussteller) const;
  // The same as PEM ("-----BEGIN X509 CRL-----").
  std::string BauePem(const Ausweis& aussteller) const;

 private:
  SperrlisteZeiger BaueListe(const Ausweis& aussteller) const;

  std::vector<std::string> gesperrt_;
  Zeitpunkt diese_;
  std::optional<Zeitpunkt> naechste_;
  Digest digest_ = Digest::Sha256;
};

}  // namespace velmar::zertifikate
