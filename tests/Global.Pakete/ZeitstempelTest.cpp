/*
 * Tests the check of RFC 3161 time-stamp tokens against two sources of tokens. The first is a
 * builder that assembles a token from DER pieces and signs it with keys made once per process; a
 * test bends one or more fields, serializes the token and compares the resulting message with the
 * expected one. The second is the openssl command line, which issues a real token and gives its
 * own verdict for comparison. Most checks go through one helper that also makes sure the return
 * value, the message and the facts agree. Smaller tests cover the size limit, damaged input, key
 * usage and hash names.
 */
#include "Global.Pakete/Zeitstempel.h"

#include <gtest/gtest.h>

#include <functional>

#include "Global.Pakete/Zertifikatsteile.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/DerBau.h"

namespace velmar::pakete {
namespace {

using namespace derbau;
using zertifikate::Ausweis;
using zertifikate::Zertifikatsbauer;

constexpr const char* kSha1 = "1.3.14.3.2.26";
constexpr const char* kSha256 = "2.16.840.1.101.3.4.2.1";
constexpr const char* kSha512 = "2.16.840.1.101.3.4.2.3";
constexpr const char* kRsa = "1.2.840.113549.1.1.1";
constexpr const char* kTstInfo = "1.2.840.113549.1.9.16.1.4";

// Certificates and keys shared by the tests. The members are initialized in declaration order, so
// the root must stay first and tsa must precede ohneVerwendung, which takes over its key.
struct Pki {
  Ausweis wurzel = Zertifikatsbauer::Wurzel("TSA-Root").Baue();
  Ausweis tsa = Zertifikatsbauer::Zeitstempelstelle("Test-TSA").Baue(wurzel);
  // Same name, key and issuer as tsa, only without the extended key usage. A token signed with it
  // has a valid signature, so the missing usage is the only thing left to object to.
  Ausweis ohneVerwendung = Zertifikatsbauer::Zeitstempelstelle("Test-TSA")
                               .MitSchluessel(tsa.schluessel)
                               .Ohne("extendedKeyUsage")
                               .Baue(wurzel);
  Ausweis ec = Zertifikatsbauer::Zeitstempelstelle("EC-TSA")
                   .MitSchluessel(Zertifikatsbauer::NeuerEcSchluessel())
                   .Baue(wurzel);
};

// Builds the keys on the first call and keeps them until the process ends. Token holds plain
// pointers into this object, so it must not become a temporary.
const Pki& Schluessel() {
  static const Pki pki;
  return pki;
}

std::string Der(const Ausweis& a) { return Zertifikatsbauer::Der(a.zertifikat); }

const std::string kSignaturwert = "der Signaturwert des Pakets";

// An RFC 3161 token put together element by element; every field can be bent.
struct Token {
  // Signs the token and supplies the default issuer and serial. It does not touch the embedded
  // certificates: a case that changes the signer must also set `zertifikate`, or the check ends at
  // the missing certificate.
  const Ausweis* stelle = &Schluessel().tsa;
  std::string inhaltsart = "1.2.840.113549.1.7.2";
  std::string eInhaltsart = kTstInfo;
  // The root comes before the signer, so a check that simply took the first certificate would pick
  // the wrong one.
  std::vector<std::string> zertifikate = {Der(Schluessel().wurzel), Der(Schluessel().tsa)};
  // The identifier written into the token; `md` does the actual hashing and signing. Change both
  // together unless the mismatch is the point of the test.
  std::string digest = kSha256;
  const EVP_MD* md = EVP_sha256();
  // Only the name written as the signature algorithm; the real signature follows from the signer's
  // key and `md`. The default is plain rsaEncryption, which names no hash.
  std::string verfahren = kRsa;
  // Name and function of the imprint hash, separate from the signature's digest: a SHA-512 imprint
  // under a SHA-256 signature is valid.
  std::string abdruckVerfahren = kSha256;
  const EVP_MD* abdruckMd = EVP_sha256();
  std::string abgedruckt = kSignaturwert;
  std::string genTime = Tlv(0x18, "20300102030405Z");
  std::vector<std::string> zusatzattribute;  // before the two that count
  // Without a value the content-type attribute is left out altogether.
  std::optional<std::string> attributInhaltsart = Oid(kTstInfo);
  std::optional<std::string> nachrichtenhash;  // default: the TSTInfo's digest
  std::optional<std::string> kennung;          // default: issuer and serial of `stelle`
  bool mitAttributen = true;
  bool zweiSignaturen = false;
  bool unbestimmt = false;           // indefinite lengths in the CMS layers (BER)
  bool attributeUnbestimmt = false;  // ... and in the signed attributes
  std::string crls;                  // a [1] element's contents, when not empty
  // Runs on the finished signature, so the signed attributes and hashes stay correct and only the
  // signature value is wrong.
  std::function<void(std::string&)> signaturAendern;

  // Wraps contents in the length form chosen for the CMS layers. Parts that call Tlv directly keep
  // definite lengths even when `unbestimmt` is set.
  std::string K(std::uint8_t tag, const std::string& inhalt) const {
    return unbestimmt ? Unbestimmt(tag, inhalt) : Tlv(tag, inhalt);
  }

  // Fields in the order RFC 3161 prescribes: version, policy, message imprint (algorithm and
  // hash), serial number, time.
  std::string TstInfo() const {
    return Seq({Int(1), Oid("1.2.3.4.1"), Seq({Algorithmus(abdruckVerfahren), Oktette(Hash(abdruckMd, abgedruckt))}),
                Int(42), genTime});
  }

  // Returns the attributes without an outer tag, because the same bytes are needed twice: under
  // the SET tag for signing and under [0] inside the token.
  std::string Attribute(const std::string& tst) const {
    std::string inhalt;
    // Extra attributes go first, so one of a type that follows again below is the earlier
    // duplicate. The table uses this to show that the later content type counts.
    for (const auto& a : zusatzattribute) inhalt += a;
    if (attributInhaltsart) inhalt += Seq({Oid("1.2.840.113549.1.9.3"), Set({*attributInhaltsart})});
    inhalt += Seq({Oid("1.2.840.113549.1.9.4"), Set({Oktette(nachrichtenhash.value_or(Hash(md, tst)))})});
    return inhalt;
  }

  std::string Unterzeichner(const std::string& tst) const {
    const X509& z = *stelle->zertifikat;
    std::string sid = kennung.value_or(
        Seq({Zertifikatsteile::AusstellerDer(z), Int(Zertifikatsteile::Seriennummer(z))}));
    const std::string attribute = Attribute(tst);
    // CMS signs the attributes with the SET tag 0x31, although the token stores them under 0xA0.
    // Signing the stored form would make every default token fail. The signature covers the
    // attributes even if they are then left out.
    std::string signatur = Signiere(stelle->schluessel.get(), md, Tlv(0x31, attribute));
    if (signaturAendern) signaturAendern(signatur);
    std::string info = Int(1) + sid + Algorithmus(digest);
    if (mitAttributen) info += attributeUnbestimmt ? Unbestimmt(0xA0, attribute) : Tlv(0xA0, attribute);
    info += Algorithmus(verfahren) + Oktette(signatur);
    return K(0x30, info);
  }

  std::string Bytes() const {
    const std::string tst = TstInfo();
    // In the indefinite form the content is split after five bytes into two OCTET STRINGs inside a
    // constructed one (0x24). The message digest is still taken over the unsplit bytes, so the
    // reader has to join the pieces before hashing.
    std::string eContent = unbestimmt ? Unbestimmt(0x24, Oktette(tst.substr(0, 5)) + Oktette(tst.substr(5)))
                                      : Oktette(tst);
    std::string signedData = Int(3) + Set({Algorithmus(digest)}) + K(0x30, Oid(eInhaltsart) + K(0xA0, eContent));
    // An empty list drops the whole [0] element instead of writing an empty one.
    if (!zertifikate.empty()) {
      std::string alle;
      for (const auto& z : zertifikate) alle += z;
      signedData += K(0xA0, alle);
    }
    // The CMS order is certificates, then crls, then signer infos; this element has to stay
    // between the other two.
    if (!crls.empty()) signedData += Tlv(0xA1, crls);
    std::string infos = Unterzeichner(tst);
    // Repeats the same valid signer info, so the number of signatures is the only defect.
    if (zweiSignaturen) infos += infos;
    signedData += K(0x31, infos);
    return K(0x30, Oid(inhaltsart) + K(0xA0, K(0x30, signedData)));
  }
};

// Runs the check and returns its message, empty for a valid token. Each call also expects success,
// an empty message and present facts to go together, so a caller that ignores the result still
// tests something.
std::string Meldung(const std::string& token, std::string_view signaturwert = kSignaturwert) {
  std::optional<Zeitstempeltoken> fakten;
  std::string meldung;
  const bool gut = Zeitstempel::PruefeToken(token, signaturwert, fakten, meldung);
  EXPECT_EQ(gut, meldung.empty());
  EXPECT_EQ(gut, fakten.has_value());
  return meldung;
}

TEST(Zeitstempel, GueltigesTokenGibtSeineFakten) {
  const std::string token = Token().Bytes();
  std::optional<Zeitstempeltoken> fakten;
  // Starts with old text to prove that success clears the message.
  std::string meldung = "alt";
  ASSERT_TRUE(Zeitstempel::PruefeToken(token, kSignaturwert, fakten, meldung)) << meldung;
  EXPECT_EQ(meldung, "");
  EXPECT_EQ(fakten->Zeit, *Zeitpunkt::AusIso("2030-01-02T03:04:05Z"));
  EXPECT_EQ(fakten->Zeit.OffsetMinuten(), 0);
  EXPECT_EQ(Zertifikatsbauer::Der(fakten->Stelle), Der(Schluessel().tsa));
  ASSERT_EQ(fakten->Zertifikate.size(), 2u);
  EXPECT_EQ(Zertifikatsbauer::Der(fakten->Zertifikate[0]), Der(Schluessel().wurzel));
  // The signer is the very entry of the list, not a second copy with equal contents.
  EXPECT_EQ(fakten->Zertifikate[1], fakten->Stelle);
}

// Each case bends a default token and names the one message expected. Where a token has two
// defects, the expected message shows which check comes first.
TEST(Zeitstempel, MeldungenInDerReihenfolgeDerPruefung) {
  const auto& pki = Schluessel();
  const std::string unlesbar = "Das Zeitstempel-Token ist unlesbar.";
  // An element tagged [2], which in a CMS certificate set stands for an attribute certificate and
  // not an X.509 one.
  const std::string attributzertifikat = Kontext(2, Seq({Int(1)}));
  struct Fall {
    const char* name;
    std::function<void(Token&)> aendere;
    std::string meldung;  // empty: the token passes
  };
  const Fall faelle[] = {
      {"BER mit unbestimmten Laengen", [](Token& t) { t.unbestimmt = true; }, ""},
      {"signierte Attribute unbestimmt", [](Token& t) { t.attributeUnbestimmt = true; }, unlesbar},
      {"crls werden uebersprungen", [](Token& t) { t.crls = Seq({Int(1)}); }, ""},
      {"keine SignedData", [](Token& t) { t.inhaltsart = "1.2.840.113549.1.7.1"; },
       "Das Zeitstempel-Token ist keine SignedData."},
      {"keine TSTInfo", [](Token& t) { t.eInhaltsart = "1.2.840.113549.1.7.1"; },
       "Das Zeitstempel-Token enthält keine TSTInfo."},
      {"20 Zertifikate", [&](Token& t) { t.zertifikate.resize(20, Der(pki.tsa)); }, ""},
      {"21 Zertifikate", [&](Token& t) { t.zertifikate.resize(21, Der(pki.tsa)); },
       "Das Zeitstempel-Token hat zu viele Zertifikate."},
      {"Attributzertifikate zaehlen nicht",
       [&](Token& t) {
         // The resize adds 18 copies to the two default certificates, reaching the limit of 20.
         // The extra element makes 21 entries, yet the token passes because only X.509
         // certificates are counted.
         t.zertifikate.resize(20, Der(pki.tsa));
         t.zertifikate.push_back(attributzertifikat);
       },
       ""},
      {"Zertifikat unlesbar", [](Token& t) { t.zertifikate.push_back(Seq({Int(1)})); }, unlesbar},
      {"zwei Signaturen", [](Token& t) { t.zweiSignaturen = true; },
       "Das Zeitstempel-Token hat mehr als eine Signatur."},
      {"Schluesselkennung", [](Token& t) { t.kennung = Tlv(0x80, "12345678901234567890"); },
       "Das Zeitstempel-Token nennt sein Zertifikat nicht über Aussteller und Seriennummer."},
      {"Zertifikat fehlt", [&](Token& t) { t.zertifikate = {Der(pki.wurzel)}; },
       "Das Zertifikat der Zeitstempelstelle fehlt im Token."},
      {"keine Zertifikate", [](Token& t) { t.zertifikate.clear(); },
       "Das Zertifikat der Zeitstempelstelle fehlt im Token."},
      {"Seriennummer anders",
       [](Token& t) {
         // Right issuer, wrong serial number: a match on the issuer alone must not be enough.
         t.kennung = Seq({Zertifikatsteile::AusstellerDer(*t.stelle->zertifikat), Int(7)});
       },
       "Das Zertifikat der Zeitstempelstelle fehlt im Token."},
      {"SHA-1", [](Token& t) { t.digest = kSha1; t.md = EVP_sha1(); },
       "Das Zeitstempel-Token benutzt ein unbekanntes Hashverfahren."},
      {"ohne signierte Attribute", [](Token& t) { t.mitAttributen = false; },
       "Dem Zeitstempel-Token fehlen die signierten Attribute."},
      {"ECDSA", [&](Token& t) {
         // Signer, embedded certificate and algorithm name change together, so the token is
         // consistent and fails only because ECDSA is not accepted.
         t.stelle = &pki.ec;
         t.zertifikate = {Der(pki.ec)};
         t.verfahren = "1.2.840.10045.4.3.2";
       },
       "Das Zeitstempel-Token ist nicht mit RSA signiert."},
      {"Inhaltsart fehlt", [](Token& t) { t.attributInhaltsart.reset(); },
       "Die Inhaltsart des Zeitstempel-Tokens stimmt nicht."},
      {"Inhaltsart anders", [](Token& t) { t.attributInhaltsart = Oid("1.2.840.113549.1.7.1"); },
       "Die Inhaltsart des Zeitstempel-Tokens stimmt nicht."},
      {"spaeteres Attribut zaehlt",
       [](Token& t) { t.zusatzattribute = {Seq({Oid("1.2.840.113549.1.9.3"), Set({Oid("1.2.3")})})}; }, ""},
      {"andere Attribute uebersprungen",
       [](Token& t) { t.zusatzattribute = {Seq({Oid("1.2.840.113549.1.9.5"), Set({Tlv(0x17, "300101000000Z")})})}; },
       ""},
      {"Nachrichtenhash anders", [](Token& t) { t.nachrichtenhash = std::string(32, 'x'); },
       "Der Nachrichtenhash des Zeitstempel-Tokens stimmt nicht."},
      {"Signatur falsch", [](Token& t) { t.signaturAendern = [](std::string& s) { s[10] ^= 1; }; },
       "Die Signatur des Zeitstempel-Tokens ist falsch."},
      {"EC-Schluessel unter RSA-Namen", [&](Token& t) {
         // Here the algorithm name still says RSA. The token gets past the check of the name and
         // has to fail at the signature itself, because the key is an EC key.
         t.stelle = &pki.ec;
         t.zertifikate = {Der(pki.ec)};
       },
       "Die Signatur des Zeitstempel-Tokens ist falsch."},
      {"ohne Zeitstempelverwendung", [&](Token& t) {
         t.stelle = &pki.ohneVerwendung;
         t.zertifikate = {Der(pki.ohneVerwendung)};
       },
       "Das Zertifikat der Zeitstempelstelle ist nicht für Zeitstempel bestimmt."},
      {"Verwendung erst nach der Signatur", [&](Token& t) {
         // Two defects at once, usage and signature. The signature message must win, so the usage
         // is judged only after the signature holds.
         t.stelle = &pki.ohneVerwendung;
         t.zertifikate = {Der(pki.ohneVerwendung)};
         t.signaturAendern = [](std::string& s) { s[10] ^= 1; };
       },
       "Die Signatur des Zeitstempel-Tokens ist falsch."},
      {"andere Daten", [](Token& t) { t.abgedruckt = "ein anderes Paket"; }, "Der Zeitstempel gilt für andere Daten."},
      {"Abdruck mit SHA-1", [](Token& t) { t.abdruckVerfahren = kSha1; t.abdruckMd = EVP_sha1(); },
       "Der Zeitstempel gilt für andere Daten."},
      {"Abdruck SHA-512, Signatur SHA-256", [](Token& t) { t.abdruckVerfahren = kSha512; t.abdruckMd = EVP_sha512(); },
       ""},
      {"sha512WithRSA mit SHA-256", [](Token& t) { t.verfahren = "1.2.840.113549.1.1.13"; }, ""},
      {"genTime als UTCTime", [](Token& t) { t.genTime = Tlv(0x17, "300102030405Z"); }, unlesbar},
      {"genTime unlesbar", [](Token& t) { t.genTime = Tlv(0x18, "2030-01-02"); }, unlesbar},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    // A fresh token per case keeps one case's changes out of the next.
    Token token;
    fall.aendere(token);
    EXPECT_EQ(Meldung(token.Bytes()), fall.meldung);
  }
}

TEST(Zeitstempel, GroesseDesTokens) {
  const std::string fehlt = "Das Zeitstempel-Token fehlt oder ist zu gross.";
  std::optional<Zeitstempeltoken> fakten;
  std::string meldung;
  EXPECT_FALSE(Zeitstempel::PruefeToken(std::nullopt, kSignaturwert, fakten, meldung));
  EXPECT_EQ(meldung, fehlt);
  EXPECT_EQ(Meldung(""), fehlt);

  // Filled up to the limit with a skipped crls element.
  Token token;
  token.crls = std::string(60000, 'x');
  // Each pass adds the bytes still missing. The length fields grow too: contents passing 65535
  // bytes need four length bytes instead of three, so the first pass can overshoot slightly and
  // later ones take the excess back. The sum comes before the subtraction, so the unsigned result
  // does not wrap.
  for (int i = 0; i < 4; ++i)
    token.crls.resize(token.crls.size() + Zeitstempel::HoechsteGroesse - token.Bytes().size());
  ASSERT_EQ(token.Bytes().size(), Zeitstempel::HoechsteGroesse);
  // The limit itself is still allowed; one more byte below is refused. The filler is no valid CRL,
  // which shows that the element is skipped unread.
  EXPECT_EQ(Meldung(token.Bytes()), "");
  token.crls += "x";
  EXPECT_EQ(Meldung(token.Bytes()), fehlt);
}

TEST(Zeitstempel, BeschaedigteTokensSindUnlesbarOderFalsch) {
  // Not every byte is judged (versions, digestAlgorithms and the other
  // certificates are not), but no change may raise or yield a half answer, and
  // no cut-off token passes.
  const std::string gut = Token().Bytes();
  for (std::size_t i = 0; i < gut.size(); ++i) {
    std::string kaputt = gut;
    kaputt[i] = static_cast<char>(kaputt[i] ^ 0x80);
    // The result is dropped on purpose, since some flipped bytes are harmless. The expectations
    // inside Meldung still apply, and an exception would fail the test.
    Meldung(kaputt);
    EXPECT_NE(Meldung(gut.substr(0, i)), "") << "length " << i;
  }
  std::string tief;
  // 20000 nested SEQUENCEs of indefinite length, 40000 bytes in all. The answer must be an
  // ordinary message, not a stack overflow.
  for (int i = 0; i < 20000; ++i) tief += "\x30\x80";
  EXPECT_EQ(Meldung(tief), "Das Zeitstempel-Token ist unlesbar.");
  // A SEQUENCE whose four length bytes claim 4294967295 bytes of contents while none follow.
  EXPECT_EQ(Meldung(std::string("\x30\x84\xFF\xFF\xFF\xFF", 6)), "Das Zeitstempel-Token ist unlesbar.");
}

TEST(Zeitstempel, Verwendung) {
  const auto& pki = Schluessel();
  const std::string zeitstempelung = Seq({Oid("1.3.6.1.5.5.7.3.8")});
  const std::string codesignatur = Seq({Oid("1.3.6.1.5.5.7.3.3")});
  // Builds a certificate whose extended-key-usage extensions are exactly the given values, in that
  // order. This allows duplicates and malformed contents.
  auto mit = [&](std::vector<std::string> erweiterungen) {
    auto bauer = Zertifikatsbauer::Zeitstempelstelle("X").MitSchluessel(pki.tsa.schluessel).Ohne("extendedKeyUsage");
    for (const auto& e : erweiterungen) bauer.Erweiterung("2.5.29.37", e, false);
    return bauer.Baue(pki.wurzel);
  };
  EXPECT_TRUE(Zeitstempel::FuerZeitstempel(pki.tsa.zertifikat.get()));
  EXPECT_FALSE(Zeitstempel::FuerZeitstempel(pki.ohneVerwendung.zertifikat.get()));
  // The general "any usage" identifier does not count as time stamping.
  EXPECT_FALSE(Zeitstempel::FuerZeitstempel(mit({Seq({Oid("2.5.29.37.0")})}).zertifikat.get()));
  // Time stamping may stand beside other usages and need not come first.
  EXPECT_TRUE(Zeitstempel::FuerZeitstempel(mit({Seq({Oid("1.3.6.1.5.5.7.3.3"), Oid("1.3.6.1.5.5.7.3.8")})})
                                               .zertifikat.get()));
  // Only the first extended-key-usage extension counts.
  EXPECT_FALSE(Zeitstempel::FuerZeitstempel(mit({codesignatur, zeitstempelung}).zertifikat.get()));
  EXPECT_TRUE(Zeitstempel::FuerZeitstempel(mit({zeitstempelung, codesignatur}).zertifikat.get()));
  // An OCTET STRING where a SEQUENCE belongs gives a plain no, whereas the null certificate below
  // raises an error.
  EXPECT_FALSE(Zeitstempel::FuerZeitstempel(mit({Oktette("x")}).zertifikat.get()));
  EXPECT_THROW(Zeitstempel::FuerZeitstempel(nullptr), Fehler);
}

TEST(Zeitstempel, Hashverfahren) {
  EXPECT_EQ(Zeitstempel::HashName("2.16.840.1.101.3.4.2.1"), "SHA256");
  EXPECT_EQ(Zeitstempel::HashName("2.16.840.1.101.3.4.2.2"), "SHA384");
  EXPECT_EQ(Zeitstempel::HashName("2.16.840.1.101.3.4.2.3"), "SHA512");
  EXPECT_FALSE(Zeitstempel::HashName(kSha1));
  EXPECT_FALSE(Zeitstempel::HashName("2.16.840.1.101.3.4.2.4"));  // SHA-224
  EXPECT_EQ(Zeitstempel::HashDaten("SHA384", "abc"), Hash(EVP_sha384(), "abc"));
  EXPECT_EQ(Zeitstempel::HashDaten("SHA512", "abc"), Hash(EVP_sha512(), "abc"));
  // HashDaten falls back to SHA-256 for a name it does not know, while HashName returns nothing
  // for an unsupported identifier.
  EXPECT_EQ(Zeitstempel::HashDaten("MD5", "abc"), Hash(EVP_sha256(), "abc"));

  // Three elements read one after another from the same reader, so each call must move past what
  // it has read. The third is an INTEGER instead of an algorithm and yields nothing.
  const std::string algorithmen = Algorithmus(kSha256) + Algorithmus(kSha512, false) + Int(1);
  Asn1Leser leser(algorithmen, Asn1Regeln::Der);
  EXPECT_EQ(Zeitstempel::LiesAlgorithmus(leser), kSha256);
  EXPECT_EQ(Zeitstempel::LiesAlgorithmus(leser), kSha512);
  EXPECT_FALSE(Zeitstempel::LiesAlgorithmus(leser));
}

// A time-stamping authority run by the openssl command line, and its verdicts
// where the question is the same.
class ZeitstempelOpenssl : public ::testing::Test {
 protected:
  // Runs once before the tests of this class: writes the files, creates root and signer, then asks
  // for and issues one token. The steps depend on each other's output, and all commands run in the
  // temporary folder, which is why relative file names suffice.
  static void SetUpTestSuite() {
    ordner_ = new test::TempOrdner();
    const auto& o = ordner_->Pfad();
    test::Schreibe(*ordner_ / "ts.cnf",
                   "[ tsa ]\ndefault_tsa = tsa_config\n"
                   "[ tsa_config ]\nserial = tsaserial\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\n"
                   "digests = sha256, sha384, sha512\naccuracy = secs:1\ness_cert_id_alg = sha256\n");
    test::Schreibe(*ordner_ / "tsaserial", "01\n");
    test::Schreibe(*ordner_ / "signatur.bin", kSignaturwert);
    test::Schreibe(*ordner_ / "anderes.bin", "ein anderes Paket");
    auto openssl = [&](std::vector<std::string> argumente) {
      argumente.insert(argumente.begin(), "openssl");
      test::FuehreOderWirf(argumente, o);
    };
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "root.key", "-out", "root.pem", "-days", "30",
             "-subj", "/CN=TSA-Root", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"});
    openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "tsa.key", "-out", "tsa.csr", "-subj", "/CN=Test-TSA"});
    // openssl ts only signs with a certificate whose time-stamping usage is present and critical.
    test::Schreibe(*ordner_ / "tsa.ext", "basicConstraints=CA:FALSE\nextendedKeyUsage=critical,timeStamping\n");
    openssl({"x509", "-req", "-in", "tsa.csr", "-CA", "root.pem", "-CAkey", "root.key", "-CAcreateserial", "-days",
             "30", "-extfile", "tsa.ext", "-out", "tsa.pem"});
    openssl({"x509", "-in", "tsa.pem", "-outform", "DER", "-out", "tsa.der"});
    // The request asks for a SHA-512 imprint, while the configuration signs with SHA-256. The
    // -cert option makes the reply include the signer's certificate, without which the token check
    // would report it as missing.
    openssl({"ts", "-query", "-data", "signatur.bin", "-sha512", "-cert", "-no_nonce", "-out", "anfrage.tsq"});
    // With -token_out the file holds the bare token, not the response wrapped around it.
    openssl({"ts", "-reply", "-config", "ts.cnf", "-queryfile", "anfrage.tsq", "-inkey", "tsa.key", "-signer",
             "tsa.pem", "-token_out", "-out", "token.der"});
  }
  static void TearDownTestSuite() {
    delete ordner_;
    ordner_ = nullptr;
  }

  // Lets openssl judge a token; exit code 0 means accepted. `daten` is a file name within the
  // folder, whereas Meldung takes the bytes themselves. Each call overwrites pruefling.der.
  static bool OpensslAkzeptiert(const std::string& token, const std::string& daten) {
    test::Schreibe(*ordner_ / "pruefling.der", token);
    return test::Fuehre({"openssl", "ts", "-verify", "-data", daten, "-in", "pruefling.der", "-token_in", "-CAfile",
                         "root.pem"},
                        ordner_->Pfad())
               .code == 0;
  }

  // Static because the suite setup is static and all tests share the folder. It is valid only
  // between setup and teardown.
  static test::TempOrdner* ordner_;
};

test::TempOrdner* ZeitstempelOpenssl::ordner_ = nullptr;

TEST_F(ZeitstempelOpenssl, TokenVonOpensslTsReply) {
  const std::string token = test::Lies(*ordner_ / "token.der");
  // The token was issued during suite setup, before this test began, so the lower bound lies five
  // minutes back.
  const Zeitpunkt vorher = Zeitpunkt::JetztUtc() - Dauer(std::chrono::minutes(5));
  std::optional<Zeitstempeltoken> fakten;
  std::string meldung;
  ASSERT_TRUE(Zeitstempel::PruefeToken(token, kSignaturwert, fakten, meldung)) << meldung;
  EXPECT_GT(fakten->Zeit, vorher);
  EXPECT_LT(fakten->Zeit, Zeitpunkt::JetztUtc() + Dauer(std::chrono::seconds(1)));
  EXPECT_EQ(Zertifikatsbauer::Der(fakten->Stelle), test::Lies(*ordner_ / "tsa.der"));
  EXPECT_TRUE(OpensslAkzeptiert(token, "signatur.bin"));
}

TEST_F(ZeitstempelOpenssl, UrteileWieOpenssl) {
  const std::string token = test::Lies(*ordner_ / "token.der");
  // The signature value is the token's last OCTET STRING: its last byte is signature.
  std::string falsch = token;
  falsch.back() = static_cast<char>(falsch.back() ^ 0x01);
  struct Fall {
    const char* name;
    std::string token;
    std::string daten;
    std::string meldung;
  };
  const Fall faelle[] = {
      {"gilt", token, "signatur.bin", ""},
      {"andere Daten", token, "anderes.bin", "Der Zeitstempel gilt für andere Daten."},
      {"Signatur falsch", falsch, "signatur.bin", "Die Signatur des Zeitstempel-Tokens ist falsch."},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    EXPECT_EQ(Meldung(fall.token, test::Lies(*ordner_ / fall.daten)), fall.meldung);
    // Both sides must agree: openssl accepts exactly those tokens for which the expected message
    // is empty.
    EXPECT_EQ(OpensslAkzeptiert(fall.token, fall.daten), fall.meldung.empty());
  }
}

}  // namespace
}  // namespace velmar::pakete
