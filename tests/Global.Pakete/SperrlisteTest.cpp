/*
 * Tests how a certificate revocation list is read: whether Sperrliste::Pruefe answers Gut,
 * Gesperrt or Unbekannt, how Kurz shortens serial numbers, and which addresses Adressen takes from
 * a certificate. Many cases fill a Liste with DER pieces, change one of them and let Der sign the
 * result with a key from the shared Pki, so that the change decides the answer and not a broken
 * signature. Such changes have to be made before Der is called. The local Pruefe then checks the
 * bytes at the fixed time kJetzt.
 */
#include "Global.Pakete/Sperrliste.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "Global.Pakete/Zertifikatsteile.h"
#include "Global.Zertifikate/Sperrlistenbauer.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/DerBau.h"

namespace velmar::pakete {
namespace {

using namespace derbau;
using namespace std::chrono_literals;
using zertifikate::Ausweis;
using zertifikate::Zertifikatsbauer;

const Zeitpunkt kJetzt = *Zeitpunkt::AusIso("2030-01-02T03:04:05Z");

constexpr const char* kRsaSha256 = "1.2.840.113549.1.1.11";

// Members are initialised in the order they stand, so an issuer has to come before what it issues.
// The P-384 key of ecStelle is used with three different digests below, so no digest is tied to
// the curve.
struct Pki {
  Ausweis wurzel = Zertifikatsbauer::Wurzel("Sperr-Root").Baue();
  Ausweis stelle = Zertifikatsbauer::Zwischenstelle("Sperr-CA").Baue(wurzel);
  Ausweis ecStelle = Zertifikatsbauer::Zwischenstelle("Sperr-EC")
                         .MitSchluessel(Zertifikatsbauer::NeuerEcSchluessel("P-384"))
                         .Baue(wurzel);
  // Serial 159, encoded 00 9F.
  Ausweis ende = Zertifikatsbauer::Codesignatur("Velmar GmbH").Seriennummer(0x9Fu).Baue(stelle);
};

// Built at the first call and kept until the program ends, so raw pointers taken from it stay
// valid.
const Pki& Schluessel() {
  static const Pki pki;
  return pki;
}

// Builds one entry, revoked a day before kJetzt. The serial number is given as raw content bytes,
// so a case can choose an encoding DER would not produce. Empty erweiterungen add no element, not
// an empty SEQUENCE.
std::string Eintrag(std::string_view seriennummer, std::string erweiterungen = {}) {
  std::string inhalt = Int(seriennummer) + Utc(kJetzt - Dauer(24h));
  if (!erweiterungen.empty()) inhalt += Seq({erweiterungen});
  return Tlv(0x30, inhalt);
}

// A revocation list put together element by element, signed over its tbsCertList.
struct Liste {
  std::string version = Int(1);
  std::string signatur = Algorithmus(kRsaSha256);
  std::string aussteller = Zertifikatsteile::SubjektDer(*Schluessel().stelle.zertifikat);
  std::string diese = Utc(kJetzt - Dauer(1h));
  std::string naechste = Utc(kJetzt + Dauer(24h * 7));
  std::string eintraege;  // a SEQUENCE, or nothing
  std::string erweiterungen = Kontext(0, Seq({Seq({Oid("2.5.29.20"), Oktette(Int(7))})}));
  // The name written next to the signature; digest, pss and schluessel decide how it is really
  // made. Being separate, they let a case make name and signature disagree.
  std::string algorithmus = kRsaSha256;
  const EVP_MD* digest = EVP_sha256();
  bool pss = false;
  EVP_PKEY* schluessel = Schluessel().stelle.schluessel.get();

  std::string Tbs() const { return Tlv(0x30, version + signatur + aussteller + diese + naechste + eintraege + erweiterungen); }
  std::string Der() const {
    const std::string tbs = Tbs();
    return Seq({tbs, Algorithmus(algorithmus), Bits(Signiere(schluessel, digest, tbs, pss))});
  }
};

// Runs the check for ende and holds each call to one more rule: Unbekannt comes without a next
// update. Callers that pass naechste also get the time back.
Sperrstand Pruefe(std::string_view der, std::optional<Zeitpunkt>* naechste = nullptr,
                  const X509* aussteller = Schluessel().stelle.zertifikat.get()) {
  std::optional<Zeitpunkt> n = kJetzt;  // must be reset by every answer
  auto stand = Sperrliste::Pruefe(der, aussteller, Schluessel().ende.zertifikat.get(), kJetzt, n);
  if (stand == Sperrstand::Unbekannt) {
    EXPECT_FALSE(n);
  }
  if (naechste) *naechste = n;
  return stand;
}

TEST(Sperrliste, LeereListeIstGutUndNenntIhreNaechsteAktualisierung) {
  std::optional<Zeitpunkt> naechste;
  EXPECT_EQ(Pruefe(Liste().Der(), &naechste), Sperrstand::Gut);
  EXPECT_EQ(naechste, kJetzt + Dauer(24h * 7));

  // version and nextUpdate are optional. Without them the list is still Gut, but naechste, which
  // holds a time from the first call, has to come back empty.
  Liste ohne;
  ohne.naechste.clear();
  ohne.version.clear();
  EXPECT_EQ(Pruefe(ohne.Der(), &naechste), Sperrstand::Gut);
  EXPECT_FALSE(naechste);
}

// The serial number 9F has its top bit set, so DER writes 00 9F to keep it positive. Both 00 9F
// and 9F have to match, while 00 00 9F, with one zero too many, makes the whole list Unbekannt.
TEST(Sperrliste, Eintraege) {
  struct Fall {
    const char* name;
    std::string eintraege;
    Sperrstand stand;
  };
  const std::string entfernt = Seq({Oid("2.5.29.21"), Oktette(Tlv(0x0A, std::string(1, '\x08')))});
  // Byte strings containing 00 are given with their length, because a plain literal would end at
  // the first zero. A broken entry met before a match spoils the list, since passing over it could
  // overlook a revocation.
  const Fall faelle[] = {
      {"andere Nummern", Seq({Eintrag("\x01"), Eintrag(std::string("\x00\x9E", 2))}), Sperrstand::Gut},
      {"gleiche Kodierung", Seq({Eintrag("\x01"), Eintrag(std::string("\x00\x9F", 2))}), Sperrstand::Gesperrt},
      {"ohne fuehrende Null", Seq({Eintrag("\x9F")}), Sperrstand::Gesperrt},
      {"Grund removeFromCRL zaehlt nicht", Seq({Eintrag("\x9F", entfernt)}), Sperrstand::Gesperrt},
      {"leere Folge", Seq({}), Sperrstand::Gut},
      {"Nummer nicht minimal", Seq({Eintrag(std::string("\x00\x00\x9F", 3))}), Sperrstand::Unbekannt},
      {"Eintrag ohne Folge", Seq({Int(5)}), Sperrstand::Unbekannt},
      {"Eintrag ohne Nummer", Seq({Seq({Utc(kJetzt)})}), Sperrstand::Unbekannt},
      // Entries after the match are not looked at.
      {"kaputt nach dem Treffer", Seq({Eintrag("\x9F"), Seq({Utc(kJetzt)})}), Sperrstand::Gesperrt},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Liste liste;
    liste.eintraege = fall.eintraege;
    std::optional<Zeitpunkt> naechste;
    EXPECT_EQ(Pruefe(liste.Der(), &naechste), fall.stand);
    if (fall.stand == Sperrstand::Gesperrt) {
      EXPECT_TRUE(naechste);
    }
  }
}

// Leading zero bytes go, but the last byte stays, so 00 00 becomes 00 and the number zero does not
// turn into an empty string. Later zeros belong to the number: 00 00 01 00 becomes 01 00.
TEST(Sperrliste, KurzLaesstEinByte) {
  const std::pair<std::string, std::string> faelle[] = {
      {std::string("\x00\x9F", 2), "\x9F"},  {"\x9F", "\x9F"},
      {std::string("\x00", 1), std::string("\x00", 1)},  {std::string("\x00\x00", 2), std::string("\x00", 1)},
      {std::string("\x00\x00\x01\x00", 4), std::string("\x01\x00", 2)},  {"", ""},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(Sperrliste::Kurz(ein), aus);
}

// Fixes both edges of the time window. thisUpdate may lie ten minutes ahead of kJetzt but not
// eleven; nextUpdate may equal kJetzt but not be one second older. A time that is present but
// unreadable makes the list Unbekannt.
TEST(Sperrliste, Frische) {
  struct Fall {
    const char* name;
    std::function<void(Liste&)> aendere;
    Sperrstand stand;
  };
  // The unreadable UTCTime lacks its final Z, the GeneralizedTime its minutes and seconds. Where
  // thisUpdate is cleared, nextUpdate moves into its place, seven days ahead.
  const Fall faelle[] = {
      {"thisUpdate 9 Minuten voraus", [](Liste& l) { l.diese = Utc(kJetzt + Dauer(9min)); }, Sperrstand::Gut},
      {"thisUpdate 10 Minuten voraus", [](Liste& l) { l.diese = Utc(kJetzt + Dauer(10min)); }, Sperrstand::Gut},
      {"thisUpdate 11 Minuten voraus", [](Liste& l) { l.diese = Utc(kJetzt + Dauer(11min)); }, Sperrstand::Unbekannt},
      {"nextUpdate vorbei", [](Liste& l) { l.naechste = Utc(kJetzt - Dauer(1s)); }, Sperrstand::Unbekannt},
      {"nextUpdate jetzt", [](Liste& l) { l.naechste = Utc(kJetzt); }, Sperrstand::Gut},
      {"GeneralizedTime", [](Liste& l) { l.diese = Gen(kJetzt - Dauer(1h)); l.naechste = Gen(kJetzt + Dauer(1h)); },
       Sperrstand::Gut},
      {"GeneralizedTime vorbei", [](Liste& l) { l.naechste = Gen(kJetzt - Dauer(1h)); }, Sperrstand::Unbekannt},
      {"Zeit unlesbar", [](Liste& l) { l.diese = Tlv(0x17, "300102030405"); }, Sperrstand::Unbekannt},
      {"nextUpdate unlesbar", [](Liste& l) { l.naechste = Tlv(0x18, "2030010203Z"); }, Sperrstand::Unbekannt},
      {"thisUpdate fehlt", [](Liste& l) { l.diese.clear(); }, Sperrstand::Unbekannt},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Liste liste;
    fall.aendere(liste);
    EXPECT_EQ(Pruefe(liste.Der()), fall.stand);
  }
}

// Accepted are RSA with PKCS #1 padding and ECDSA, each with SHA-256, SHA-384 or SHA-512. The
// other cases name a method outside these or carry a signature that does not fit the name.
TEST(Sperrliste, SignaturverfahrenDerTabelle) {
  struct Fall {
    const char* oid;
    const EVP_MD* digest;
    bool ec;
    bool pss;
    Sperrstand stand;
  };
  const Fall faelle[] = {
      {"1.2.840.113549.1.1.11", EVP_sha256(), false, false, Sperrstand::Gut},
      {"1.2.840.113549.1.1.12", EVP_sha384(), false, false, Sperrstand::Gut},
      {"1.2.840.113549.1.1.13", EVP_sha512(), false, false, Sperrstand::Gut},
      {"1.2.840.10045.4.3.2", EVP_sha256(), true, false, Sperrstand::Gut},
      {"1.2.840.10045.4.3.3", EVP_sha384(), true, false, Sperrstand::Gut},
      {"1.2.840.10045.4.3.4", EVP_sha512(), true, false, Sperrstand::Gut},
      {"1.2.840.113549.1.1.5", EVP_sha1(), false, false, Sperrstand::Unbekannt},    // SHA-1
      {"1.2.840.113549.1.1.10", EVP_sha256(), false, true, Sperrstand::Unbekannt},  // RSA-PSS
      {"1.2.840.113549.1.1.11", EVP_sha256(), false, true, Sperrstand::Unbekannt},  // PSS bytes, PKCS #1 name
      {"1.2.840.113549.1.1.11", EVP_sha384(), false, false, Sperrstand::Unbekannt}, // another digest
      {"1.2.840.10045.4.3.2", EVP_sha256(), false, false, Sperrstand::Unbekannt},   // ECDSA name, RSA key
  };
  const auto& pki = Schluessel();
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.oid);
    Liste liste;
    // Name, signing key and checking certificate come from the same issuer, so a refusal in the
    // table is due to the signature method.
    const Ausweis& stelle = fall.ec ? pki.ecStelle : pki.stelle;
    liste.aussteller = Zertifikatsteile::SubjektDer(*stelle.zertifikat);
    liste.algorithmus = fall.oid;
    liste.digest = fall.digest;
    liste.pss = fall.pss;
    liste.schluessel = stelle.schluessel.get();
    EXPECT_EQ(Pruefe(liste.Der(), nullptr, stelle.zertifikat.get()), fall.stand);
  }
  // An RSA list checked against the EC issuer: the key is of the wrong kind.
  Liste rsa;
  EXPECT_EQ(Pruefe(rsa.Der(), nullptr, pki.ecStelle.zertifikat.get()), Sperrstand::Unbekannt);
}

TEST(Sperrliste, AusstellerMussPassen) {
  const auto& pki = Schluessel();
  // Signed correctly by the issuer's key, but issued under the root's name.
  Liste fremd;
  fremd.aussteller = Zertifikatsteile::SubjektDer(*pki.wurzel.zertifikat);
  EXPECT_EQ(Pruefe(fremd.Der()), Sperrstand::Unbekannt);
  // The right name, signed by another key.
  Liste falsch;
  falsch.schluessel = pki.wurzel.schluessel.get();
  EXPECT_EQ(Pruefe(falsch.Der()), Sperrstand::Unbekannt);
}

TEST(Sperrliste, SignaturDecktDieListe) {
  const Liste liste;
  const std::string gut = liste.Der();
  // Without this the loop would prove nothing, since a list refused from the start is Unbekannt
  // after each change too.
  ASSERT_EQ(Pruefe(gut), Sperrstand::Gut);
  // What is not looked at: the parameters of the outer algorithm (05 00) and the
  // octet that counts the signature's unused bits.
  // Behind tbsCertList: the algorithm (15 bytes), the BIT STRING's header (4), its
  // count octet and the 256 bytes of an RSA-2048 signature.
  const std::size_t algorithmus = gut.size() - 256 - 5 - 15;
  // The 15 bytes are 30 0D, then 06 09 with nine OID bytes, then 05 00, which puts the parameters
  // at offsets 13 and 14. After 03 82 01 01 the count octet stands at 15 + 4 = 19. Another size of
  // issuer key would shift these places.
  const std::set<std::size_t> egal = {algorithmus + 13, algorithmus + 14, algorithmus + 15 + 4};
  // Any other flipped byte, and every truncation or addition, makes the list
  // unusable; nothing is raised.
  for (std::size_t i = 0; i < gut.size(); ++i) {
    std::string kaputt = gut;
    kaputt[i] = static_cast<char>(kaputt[i] ^ 0x01);
    if (!egal.contains(i)) {
      EXPECT_EQ(Pruefe(kaputt), Sperrstand::Unbekannt) << "byte " << i;
    }
    EXPECT_EQ(Pruefe(std::string_view(gut).substr(0, i)), Sperrstand::Unbekannt) << "length " << i;
  }
  EXPECT_EQ(Pruefe(gut + std::string(1, '\0')), Sperrstand::Unbekannt);
}

TEST(Sperrliste, AufbauWieGefordert) {
  Liste l;
  const std::string tbs = l.Tbs();
  const std::string sig = Bits(Signiere(l.schluessel, EVP_sha256(), tbs));
  const std::string alg = Algorithmus(kRsaSha256);
  struct Fall {
    const char* name;
    std::string der;
    Sperrstand stand;
  };
  // The huge length, 84 FF FF FF FF, claims 4294967295 bytes with only tbs behind it. In the run
  // of 20000 bytes 30, each can be read as a tag and the next as a length of 48. Both have to end
  // in an answer, not in an exception.
  const Fall faelle[] = {
      {"wie gebaut", Seq({tbs, alg, sig}), Sperrstand::Gut},
      {"Parameter des Verfahrens egal", Seq({tbs, Algorithmus(kRsaSha256, false), sig}), Sperrstand::Gut},
      {"Element nach der Signatur", Seq({tbs, alg, sig, Null()}), Sperrstand::Unbekannt},
      {"Signatur als OCTET STRING", Seq({tbs, alg, Oktette(sig.substr(3))}), Sperrstand::Unbekannt},
      {"unbestimmte Laenge", Unbestimmt(0x30, tbs + alg + sig), Sperrstand::Unbekannt},
      {"leer", "", Sperrstand::Unbekannt},
      {"kein SEQUENCE", Set({tbs, alg, sig}), Sperrstand::Unbekannt},
      {"riesige Laenge", std::string("\x30\x84\xFF\xFF\xFF\xFF", 6) + tbs, Sperrstand::Unbekannt},
      {"tief verschachtelt", std::string(20000, '\x30'), Sperrstand::Unbekannt},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    EXPECT_EQ(Pruefe(fall.der), fall.stand);
  }
  EXPECT_EQ(Pruefe(std::string(Sperrliste::HoechsteGroesse + 1, '\x30')), Sperrstand::Unbekannt);
}

TEST(Sperrliste, ListenVonOpenssl) {
  const auto& pki = Schluessel();
  using zertifikate::Sperrlistenbauer;
  std::optional<Zeitpunkt> n;
  const X509* stelle = pki.stelle.zertifikat.get();
  const X509* ende = pki.ende.zertifikat.get();
  const Zeitpunkt jetzt = Zeitpunkt::JetztUtc();
  EXPECT_EQ(Sperrliste::Pruefe(Sperrlistenbauer().Baue(pki.stelle), stelle, ende, jetzt, n), Sperrstand::Gut);
  EXPECT_EQ(Sperrliste::Pruefe(Sperrlistenbauer().Gesperrt(5).Gesperrt(pki.ende.zertifikat).Baue(pki.stelle), stelle,
                               ende, jetzt, n),
            Sperrstand::Gesperrt);
  EXPECT_EQ(Sperrliste::Pruefe(Sperrlistenbauer().SigniertMit(zertifikate::Digest::Sha1).Baue(pki.stelle), stelle,
                               ende, jetzt, n),
            Sperrstand::Unbekannt);
}

// A missing certificate is the caller's error and raises Fehler, whereas an unreadable list only
// gives Unbekannt.
TEST(Sperrliste, FehlendeArgumente) {
  std::optional<Zeitpunkt> n;
  const X509* z = Schluessel().ende.zertifikat.get();
  EXPECT_THROW(Sperrliste::Pruefe("x", nullptr, z, kJetzt, n), Fehler);
  EXPECT_THROW(Sperrliste::Pruefe("x", z, nullptr, kJetzt, n), Fehler);
  EXPECT_THROW(Sperrliste::Adressen(nullptr), Fehler);
}

// The value of a CRL distribution points extension, written out by hand.
std::string Punkt(std::string namen) { return Seq({Kontext(0, Kontext(0, namen))}); }
// Tag 86 is the context tag [6] of a GeneralName, a URI. Punkt puts such names under fullName [0]
// inside distributionPoint [0].
std::string Uri(std::string_view adresse) { return Tlv(0x86, adresse); }

// Issues a certificate with wert as the extension's raw value, so that malformed ones can be
// tried. Reusing the key of ende saves making one per case. The result holds its own strings and
// outlives z.
std::vector<std::string> AdressenMit(const std::string& wert) {
  auto z = Zertifikatsbauer::Codesignatur("Velmar GmbH")
               .MitSchluessel(Schluessel().ende.schluessel)
               .Erweiterung("2.5.29.31", wert, false)
               .Baue(Schluessel().stelle);
  return Sperrliste::Adressen(z.zertifikat.get());
}

TEST(Sperrliste, Adressen) {
  auto ohne = Zertifikatsbauer::Codesignatur("Velmar GmbH").MitSchluessel(Schluessel().ende.schluessel).Baue();
  EXPECT_TRUE(Sperrliste::Adressen(ohne.zertifikat.get()).empty());

  // Only http and https remain, in the certificate's order. The scheme is compared without regard
  // to case but returned as written, and httpx shows that it is compared as a whole.
  auto gebaut = Zertifikatsbauer::Codesignatur("Velmar GmbH")
                    .MitSchluessel(Schluessel().ende.schluessel)
                    .Sperrlistenadresse("ldap://verzeichnis/cn=CA")
                    .Sperrlistenadresse("HTTP://127.0.0.1/a.crl")
                    .Sperrlistenadresse("file:///etc/ca.crl")
                    .Sperrlistenadresse("https://ca.example/b.crl")
                    .Sperrlistenadresse("httpx://ca.example/c.crl")
                    .Baue();
  EXPECT_EQ(Sperrliste::Adressen(gebaut.zertifikat.get()),
            (std::vector<std::string>{"HTTP://127.0.0.1/a.crl", "https://ca.example/b.crl"}));

  const std::string verzeichnisname = Kontext(4, Seq({Set({Seq({Oid("2.5.4.3"), Tlv(0x0C, "CA")})})}));
  // The first point gives two addresses, since the directory name between them is passed over. The
  // second and third have no full name and give nothing; the fourth gives one.
  const std::string punkte = Verbinde({
      Punkt(Uri("http://a/1.crl") + verzeichnisname + Uri("http://a/2.crl")),
      Seq({Kontext(0, Kontext(1, Set({Seq({Oid("2.5.4.3"), Tlv(0x0C, "x")})})))}),  // nameRelativeToCRLIssuer
      Seq({Tlv(0x81, std::string("\x05\x60", 2))}),                                 // only reasons
      Tlv(0x30, Kontext(0, Kontext(0, Uri("https://c/3.crl"))) + Tlv(0x81, std::string("\x00", 1)) +
                    Kontext(2, verzeichnisname)),  // reasons and cRLIssuer ignored
  });
  EXPECT_EQ(AdressenMit(Tlv(0x30, punkte)),
            (std::vector<std::string>{"http://a/1.crl", "http://a/2.crl", "https://c/3.crl"}));

  // Malformed from some point on: what was read before it counts.
  EXPECT_EQ(AdressenMit(Tlv(0x30, Punkt(Uri("http://a/1.crl")) + Punkt(Uri("http://a/2.crl") + "\x86\x05" "ab"))),
            (std::vector<std::string>{"http://a/1.crl", "http://a/2.crl"}));
  // C3 A4 lies outside the 7-bit characters a URI in a certificate may use. Reading stops there,
  // so a/3.crl is lost although its point is well formed.
  EXPECT_EQ(AdressenMit(Tlv(0x30, Punkt(Uri("http://a/1.crl")) + Punkt(Uri("http://\xC3\xA4/")) +
                                      Punkt(Uri("http://a/3.crl")))),
            (std::vector<std::string>{"http://a/1.crl"}));
  EXPECT_EQ(AdressenMit(Tlv(0x30, Punkt(Uri("http://a/1.crl")) + Tlv(0x04, "x"))),
            (std::vector<std::string>{"http://a/1.crl"}));
  // Here the outermost element itself is refused, for its indefinite length or its tag. Nothing
  // was read before it, so the result is empty, even with a good point inside.
  EXPECT_TRUE(AdressenMit(Unbestimmt(0x30, Punkt(Uri("http://a/1.crl")))).empty());
  EXPECT_TRUE(AdressenMit(Oktette("x")).empty());
}

}  // namespace
}  // namespace velmar::pakete
