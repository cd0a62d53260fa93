/*
 * Collects revoked serials and dates and turns them into a signed revocation list. The setters
 * only record values; BaueListe makes a new OpenSSL list from them on each call, so one builder
 * can serve several issuers. Baue and BauePem differ only in how they encode that list. The
 * Gesperrt overloads all end in the byte-string form, which is what the list entries are made
 * from.
 */
#include "Global.Zertifikate/Sperrlistenbauer.h"

#include <openssl/pem.h>

#include "Global.Zertifikate/Zeitumrechnung.h"
#include "Plattform/Fehler.h"

namespace velmar::zertifikate {

Sperrlistenbauer::Sperrlistenbauer() {
  Zeitpunkt jetzt = Zeitpunkt::JetztUtc();
  diese_ = jetzt - Dauer(std::chrono::hours(1));
  naechste_ = jetzt + Dauer(std::chrono::hours(24 * 7));
}

Sperrlistenbauer& Sperrlistenbauer::Gesperrt(std::string_view seriennummer) {
  if (seriennummer.empty()) WirfArgument("seriennummer");
  gesperrt_.emplace_back(seriennummer);
  return *this;
}

Sperrlistenbauer& Sperrlistenbauer::Gesperrt(std::uint64_t seriennummer) {
  // The temporary string outlives the call, and the byte overload stores its own copy. Serial 256
  // is recorded as the two bytes 01 00.
  return Gesperrt(std::string_view(GrosseEndeBytes(seriennummer)));
}

Sperrlistenbauer& Sperrlistenbauer::Gesperrt(const Zertifikat& zertifikat) {
  if (!zertifikat) WirfArgument("zertifikat");
  const ASN1_INTEGER* serie = X509_get0_serialNumber(zertifikat.get());
  return Gesperrt(std::string_view(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serie)),
                                   static_cast<std::size_t>(ASN1_STRING_length(serie))));
}

Sperrlistenbauer& Sperrlistenbauer::DieseAktualisierung(Zeitpunkt zeit) {
  diese_ = zeit;
  return *this;
}

Sperrlistenbauer& Sperrlistenbauer::NaechsteAktualisierung(std::optional<Zeitpunkt> zeit) {
  naechste_ = zeit;
  return *this;
}

Sperrlistenbauer& Sperrlistenbauer::SigniertMit(Digest digest) {
  digest_ = digest;
  return *this;
}

SperrlisteZeiger Sperrlistenbauer::BaueListe(const Ausweis& aussteller) const {
  if (!aussteller.zertifikat || !aussteller.schluessel) WirfArgument("aussteller");
  SperrlisteZeiger liste(X509_CRL_new());
  if (!liste) WirfOpenSsl("X509_CRL_new");
  X509_CRL* l = liste.get();
  // The version field counts from zero, so 1 stands for v2.
  if (X509_CRL_set_version(l, 1) != 1 ||
      X509_CRL_set_issuer_name(l, X509_get_subject_name(aussteller.zertifikat.get())) != 1)
    WirfOpenSsl("Sperrliste");
  // Kept until the entries are done, because the same time also serves as the revocation date of
  // each serial.
  Asn1ZeitZeiger diese(AlsAsn1Zeit(diese_));
  if (X509_CRL_set1_lastUpdate(l, diese.get()) != 1) WirfOpenSsl("thisUpdate");
  if (naechste_) {
    Asn1ZeitZeiger naechste(AlsAsn1Zeit(*naechste_));
    if (X509_CRL_set1_nextUpdate(l, naechste.get()) != 1) WirfOpenSsl("nextUpdate");
  }
  // The setters copy the number and the date, but X509_CRL_add0_revoked takes the entry itself.
  // Ownership is therefore given up only after it succeeds; if a step fails, the exception still
  // frees the entry. A serial recorded twice gives two entries.
  for (const auto& serie : gesperrt_) {
    RevokedZeiger eintrag(X509_REVOKED_new());
    Asn1IntegerZeiger nummer(ASN1_INTEGER_new());
    if (!eintrag || !nummer ||
        ASN1_STRING_set(nummer.get(), serie.data(), static_cast<int>(serie.size())) != 1 ||
        X509_REVOKED_set_serialNumber(eintrag.get(), nummer.get()) != 1 ||
        X509_REVOKED_set_revocationDate(eintrag.get(), diese.get()) != 1 ||
        X509_CRL_add0_revoked(l, eintrag.get()) != 1)
      WirfOpenSsl("Sperreintrag");
    eintrag.release();  // now owned by the list
  }
  // Comes last because the signature covers the fields set above. Success is the signature's
  // length, not 1, hence the test against 0.
  if (X509_CRL_sign(l, aussteller.schluessel.get(), DigestVon(digest_)) <= 0) WirfOpenSsl("X509_CRL_sign");
  return liste;
}

std::string Sperrlistenbauer::Baue(const Ausweis& aussteller) const {
  SperrlisteZeiger liste = BaueListe(aussteller);
  // The first call only measures. The second writes and moves the pointer past the output, so it
  // gets a separate pointer.
  int laenge = i2d_X509_CRL(liste.get(), nullptr);
  if (laenge <= 0) WirfOpenSsl("i2d_X509_CRL");
  std::string der(static_cast<std::size_t>(laenge), '\0');
  unsigned char* lauf = reinterpret_cast<unsigned char*>(der.data());
  if (i2d_X509_CRL(liste.get(), &lauf) != laenge) WirfOpenSsl("i2d_X509_CRL");
  return der;
}

std::string Sperrlistenbauer::BauePem(const Ausweis& aussteller) const {
  SperrlisteZeiger liste = BaueListe(aussteller);
  BioZeiger bio = NeuerSpeicherBio();
  if (PEM_write_bio_X509_CRL(bio.get(), liste.get()) != 1) WirfOpenSsl("PEM_write_bio_X509_CRL");
  return BioInhalt(bio.get());
}

}  // namespace velmar::zertifikate
