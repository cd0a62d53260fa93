/*
 * Builds certificates, keys and revocation lists in memory and has most of them read back by an
 * independent program, the openssl command line, whose text output is searched for exact
 * fragments. Chains come from passing the whole result of one Baue call as issuer to the next, so
 * an issuer has to be built before what it signs. Several tests skip themselves where the host
 * programs are missing; loading, key round trips and time conversion are checked in process.
 */
#include "Global.Zertifikate/Zertifikatsbauer.h"

#include <gtest/gtest.h>

#include "Global.Zertifikate/Sperrlistenbauer.h"
#include "Global.Zertifikate/Zeitumrechnung.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::zertifikate {
namespace {

using test::Fuehre;

// The parse result is dereferenced unchecked, so only well-formed time literals may be passed.
Zeitpunkt Am(const char* iso) { return *Zeitpunkt::AusIso(iso); }

// What the openssl command line prints for a DER certificate.
std::string OpensslText(const test::TempOrdner& ordner, const Zertifikat& zertifikat) {
  test::Schreibe(ordner / "z.cer", Zertifikatsbauer::Der(zertifikat));
  auto ausgabe = Fuehre({"openssl", "x509", "-inform", "DER", "-in", (ordner / "z.cer").string(), "-noout",
                         "-text", "-fingerprint", "-sha256"});
  // EXPECT, not ASSERT: the fatal macros return without a value and so do not compile in a
  // function that returns a string.
  EXPECT_EQ(ausgabe.code, 0) << ausgabe.text;
  return ausgabe.text;
}

TEST(Zertifikatsbauer, FingerabdruckIstDerDesOpensslKommandos) {
  if (auto fehlt = test::WirtsprogrammeFehlen()) GTEST_SKIP() << *fehlt;
  test::TempOrdner ordner;
  auto wurzel = Zertifikatsbauer::Wurzel("Test-Root").Baue();
  std::string fingerabdruck = Zertifikatsbauer::Fingerabdruck(wurzel.zertifikat);
  // SHA-256 gives 32 bytes: 64 hex digits and 31 separators make 95 characters.
  EXPECT_EQ(fingerabdruck.size(), 95u);
  EXPECT_NE(OpensslText(ordner, wurzel.zertifikat).find("sha256 Fingerprint=" + fingerabdruck + "\n"),
            std::string::npos);
  EXPECT_THROW(Zertifikatsbauer::Fingerabdruck(Zertifikat()), Fehler);
}

TEST(Zertifikatsbauer, KetteMitAllenErweiterungenLiestOpensslWieGebaut) {
  if (auto fehlt = test::WirtsprogrammeFehlen()) GTEST_SKIP() << *fehlt;
  test::TempOrdner ordner;
  auto wurzel = Zertifikatsbauer::Wurzel("Test-Root").Baue();
  // The digest is set on the certificate being built, but the RSA half of "sha1WithRSAEncryption"
  // comes from the key of the root that signs it. A path length of 0 still allows the end
  // certificate below, but no further CA.
  auto zwischen = Zertifikatsbauer::Zwischenstelle("Test-CA", 0).SigniertMit(Digest::Sha1).Baue(wurzel);
  // The validity ends after 2049 and so needs the other ASN.1 time type than its start.
  // Sperrlistenadresse adds an address with each call instead of replacing the last. The extension
  // value carries its length 2 because its second byte is zero and would otherwise end the string
  // early.
  auto ende = Zertifikatsbauer::Codesignatur("Über Werk & Co. KG")
                  .MitSchluessel(Zertifikatsbauer::NeuerEcSchluessel("P-384"))
                  .Gueltig(Am("2020-01-01T00:00:00Z"), Am("2050-06-30T12:00:00Z"))
                  .Seriennummer(0x0102030405ull)
                  .Sperrlistenadresse("http://127.0.0.1:8080/a.crl")
                  .Sperrlistenadresse("https://example.test/b.crl")
                  .Erweiterung("1.3.6.1.4.1.99999.1", std::string("\x05\x00", 2), true)
                  .Baue(zwischen);

  std::string text = OpensslText(ordner, zwischen.zertifikat);
  EXPECT_NE(text.find("CA:TRUE, pathlen:0"), std::string::npos) << text;
  EXPECT_NE(text.find("sha1WithRSAEncryption"), std::string::npos);
  EXPECT_NE(text.find("Issuer: CN = Test-Root"), std::string::npos);

  text = OpensslText(ordner, ende.zertifikat);
  // One name given to Codesignatur fills both O and CN, while the root and the intermediate show
  // only a CN. openssl prints bytes beyond ASCII as hex escapes, so the UTF-8 pair of "Ü" appears
  // as \C3\9C.
  EXPECT_NE(text.find("Subject: O = \\C3\\9Cber Werk & Co. KG, CN = \\C3\\9Cber Werk & Co. KG"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Issuer: CN = Test-CA"), std::string::npos);
  EXPECT_NE(text.find("Serial Number: 4328719365 (0x102030405)"), std::string::npos);
  EXPECT_NE(text.find("Not Before: Jan  1 00:00:00 2020 GMT"), std::string::npos);
  EXPECT_NE(text.find("Not After : Jun 30 12:00:00 2050 GMT"), std::string::npos);
  EXPECT_NE(text.find("id-ecPublicKey"), std::string::npos);
  EXPECT_NE(text.find("NIST CURVE: P-384"), std::string::npos);
  EXPECT_NE(text.find("CA:FALSE"), std::string::npos);
  EXPECT_NE(text.find("Code Signing"), std::string::npos);
  EXPECT_NE(text.find("URI:http://127.0.0.1:8080/a.crl"), std::string::npos);
  EXPECT_NE(text.find("URI:https://example.test/b.crl"), std::string::npos);
  EXPECT_NE(text.find("1.3.6.1.4.1.99999.1: critical"), std::string::npos);
  EXPECT_NE(text.find("X509v3 Authority Key Identifier"), std::string::npos);

  // RFC 3161 requires this usage to be critical for a time stamping certificate. Heading and value
  // are matched as one string, so a critical flag on another extension cannot satisfy the check.
  text = OpensslText(ordner, Zertifikatsbauer::Zeitstempelstelle("TSA").Baue(wurzel).zertifikat);
  EXPECT_NE(text.find("X509v3 Extended Key Usage: critical\n                Time Stamping"),
            std::string::npos)
      << text;
}

TEST(Zertifikatsbauer, NamenMitMehrerenAttributenUndOhneVoreinstellung) {
  test::TempOrdner ordner;
  auto zertifikat = Zertifikatsbauer()
                        .Namensteil("C", "DE")
                        .Namensteil("O", "Velmar GmbH")
                        .Namensteil("OU", "Bau", true)
                        .OhneSchluesselkennungen()
                        .Baue()
                        .zertifikat;
  std::string text = OpensslText(ordner, zertifikat);
  // The third argument true puts OU into the same name part as the O before it. DER sorts the
  // members of such a set by their encoding: OU=Bau has a content length of 10, O=Velmar GmbH one
  // of 18, so OU comes first although it was added last.
  EXPECT_NE(text.find("Subject: C = DE, OU = Bau + O = Velmar GmbH"), std::string::npos) << text;
  // With no profile and no key identifiers nothing is left to list, and the whole extension block
  // has to be absent.
  EXPECT_EQ(text.find("X509v3 extensions"), std::string::npos);
  auto ohne = Zertifikatsbauer::Codesignatur("X").Ohne("extendedKeyUsage").Baue().zertifikat;
  EXPECT_EQ(OpensslText(ordner, ohne).find("Extended Key Usage"), std::string::npos);
}

TEST(Zertifikatsbauer, DerLadenNimmtNurGenauEinZertifikat) {
  auto der = Zertifikatsbauer::Der(Zertifikatsbauer::Wurzel("R").Baue().zertifikat);
  auto geladen = Zertifikatsbauer::AusDer(der);
  ASSERT_TRUE(geladen);
  EXPECT_EQ(Zertifikatsbauer::Der(*geladen), der);

  // The inputs are empty, one byte too long, one byte too short, and PEM instead of DER. The extra
  // byte matters because a DER parser can stop at the end of the certificate and never notice what
  // follows. AusDer answers with an empty result, LiesDer with an exception.
  for (const std::string& falsch : {std::string(), der + '\0', der.substr(0, der.size() - 1),
                                    std::string("-----BEGIN CERTIFICATE-----\n")}) {
    EXPECT_FALSE(Zertifikatsbauer::AusDer(falsch));
    try {
      Zertifikatsbauer::LiesDer(falsch);
      ADD_FAILURE() << "geladen";
    } catch (const Fehler& fehler) {
      EXPECT_EQ(fehler.Art(), Fehlerart::UngueltigeDaten);
    }
  }
}

TEST(Zertifikatsbauer, SchluesselPemUndDerLassenSichLesen) {
  test::TempOrdner ordner;
  for (const Schluessel& schluessel :
       {Zertifikatsbauer::NeuerRsaSchluessel(1024), Zertifikatsbauer::NeuerEcSchluessel("P-256")}) {
    std::string pem = Zertifikatsbauer::SchluesselPem(schluessel);
    std::string der = Zertifikatsbauer::SchluesselDer(schluessel);
    for (const std::string& form : {pem, der}) {
      // LiesSchluessel gets no hint about the form, so it has to recognise PEM and DER from the
      // content.
      auto gelesen = Zertifikatsbauer::LiesSchluessel(form);
      ASSERT_TRUE(gelesen);
      // EVP_PKEY_eq can also return negative values, for instance for keys of different types, so
      // only a comparison with 1 proves equality.
      EXPECT_EQ(EVP_PKEY_eq(gelesen->get(), schluessel.get()), 1);
    }
    test::Schreibe(ordner / "k.pem", pem);
    if (!test::WirtsprogrammeFehlen()) {
      EXPECT_EQ(Fuehre({"openssl", "pkey", "-in", (ordner / "k.pem").string(), "-noout"}).code, 0);
    }
  }
  EXPECT_FALSE(Zertifikatsbauer::LiesSchluessel("kein Schlüssel"));
}

TEST(Sperrlistenbauer, ListeIstVonOpensslPruefbar) {
  if (auto fehlt = test::WirtsprogrammeFehlen()) GTEST_SKIP() << *fehlt;
  test::TempOrdner ordner;
  auto wurzel = Zertifikatsbauer::Wurzel("Test-Root").Baue();
  // 0x80 has its top bit set, so DER needs a zero byte in front; without it the serial number
  // would read as negative.
  auto ende = Zertifikatsbauer::Codesignatur("X").Seriennummer(0x80).Baue(wurzel);
  std::string liste = Sperrlistenbauer()
                          .Gesperrt(ende.zertifikat)
                          .Gesperrt(std::uint64_t{7})
                          .DieseAktualisierung(Am("2030-01-02T03:04:05Z"))
                          .NaechsteAktualisierung(std::nullopt)
                          .Baue(wurzel);
  test::Schreibe(ordner / "l.crl", liste);
  test::Schreibe(ordner / "w.pem", Zertifikatsbauer::Pem(wurzel.zertifikat));
  // Given -CAfile, openssl also checks the signature of the list against the root and reports
  // "verify OK".
  auto ausgabe = Fuehre({"openssl", "crl", "-inform", "DER", "-in", (ordner / "l.crl").string(), "-noout",
                         "-text", "-CAfile", (ordner / "w.pem").string()});
  EXPECT_EQ(ausgabe.code, 0) << ausgabe.text;
  EXPECT_NE(ausgabe.text.find("verify OK"), std::string::npos) << ausgabe.text;
  EXPECT_NE(ausgabe.text.find("Last Update: Jan  2 03:04:05 2030 GMT"), std::string::npos);
  EXPECT_NE(ausgabe.text.find("Next Update: NONE"), std::string::npos);
  EXPECT_NE(ausgabe.text.find("Serial Number: 80"), std::string::npos);
  EXPECT_NE(ausgabe.text.find("Serial Number: 07"), std::string::npos);
}

TEST(Zeitumrechnung, Asn1ZeitenBeidseitsDerJahrhundertgrenzeDerUtcTime) {
  struct Fall {
    const char* iso;
    int art;
  };
  // UTCTime keeps two digits of the year, which certificates read as 1950 to 2049: 50 means 1950
  // and 49 means 2049. The cases lie on both sides of each limit, and every one must also convert
  // back to the same instant.
  for (Fall fall :
       {Fall{"1949-12-31T23:59:59Z", V_ASN1_GENERALIZEDTIME}, Fall{"1950-01-01T00:00:00Z", V_ASN1_UTCTIME},
        Fall{"2049-12-31T23:59:59Z", V_ASN1_UTCTIME}, Fall{"2050-01-01T00:00:00Z", V_ASN1_GENERALIZEDTIME},
        Fall{"9999-12-31T23:59:59Z", V_ASN1_GENERALIZEDTIME}}) {
    Asn1ZeitZeiger zeit(AlsAsn1Zeit(Am(fall.iso)));
    EXPECT_EQ(ASN1_STRING_type(zeit.get()), fall.art) << fall.iso;
    EXPECT_EQ(AusAsn1Zeit(zeit.get()), Am(fall.iso)) << fall.iso;
  }
  // Half a second before the epoch is -0.5 and must round down to -1; cutting off the fraction
  // would give 0.
  EXPECT_EQ(UnixSekunden(Am("1969-12-31T23:59:59.5Z")), -1);
}

}  // namespace
}  // namespace velmar::zertifikate
