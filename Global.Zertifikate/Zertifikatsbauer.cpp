/*
 * Reads certificates and private keys from bytes, writes them back as DER, PEM or fingerprint
 * text, and builds new signed certificates. The presets call the ordinary setters on a new
 * builder, and the setters only record settings. Baue settles which key the subject gets and
 * passes on to BaueMit, which creates, fills and signs the certificate. Building leaves the
 * builder unchanged: repeated calls reuse the serial drawn in the constructor, while a key that
 * was not set is generated anew each time.
 */
#include "Global.Zertifikate/Zertifikatsbauer.h"

#include <openssl/pem.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <ctime>

#include "Global.Zertifikate/Zeitumrechnung.h"
#include "Plattform/Fehler.h"
#include "Plattform/Text.h"

namespace velmar::zertifikate {

namespace {

const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// A passphrase callback that refuses: an encrypted key is not read, and nothing
// ever prompts on the terminal.
int KeinPasswort(char*, int, int, void*) { return 0; }

// Accepts any positive result, because most callers get 1 for success while X509_sign returns the
// signature's length.
void Pruefe(int ergebnis, std::string_view was) {
  if (ergebnis <= 0) WirfOpenSsl(was);
}

}  // namespace

const EVP_MD* DigestVon(Digest digest) noexcept {
  switch (digest) {
    case Digest::Sha1:
      return EVP_sha1();
    case Digest::Sha256:
      return EVP_sha256();
    case Digest::Sha384:
      return EVP_sha384();
    case Digest::Sha512:
      return EVP_sha512();
  }
  // Reached only by a value outside the enumeration.
  return EVP_sha256();
}

// --- Certificates as outside data ---

std::optional<Zertifikat> Zertifikatsbauer::AusDer(std::string_view der) {
  // d2i_X509 takes the length as a long, which has 32 bits on Windows; the bound keeps the cast
  // below from changing the value.
  if (der.empty() || der.size() > static_cast<std::size_t>(LONG_MAX)) return std::nullopt;
  const unsigned char* lauf = Bytes(der);
  X509Zeiger zertifikat(d2i_X509(nullptr, &lauf, static_cast<long>(der.size())));
  // The parser moves the pointer behind the certificate it read. With 800 bytes of certificate and
  // one byte more, it stops at 800 of 801 and the input is refused.
  bool ganz = zertifikat && lauf == Bytes(der) + der.size();
  OpenSslFehlertext();  // nothing of a failed parse stays in this thread's queue
  if (!ganz) return std::nullopt;
  return Teile(std::move(zertifikat));
}

Zertifikat Zertifikatsbauer::LiesDer(std::string_view der) {
  auto zertifikat = AusDer(der);
  if (!zertifikat)
    throw Fehler(Fehlerart::UngueltigeDaten, "Das Zertifikat ist kein gültiges DER-Zertifikat.");
  return *zertifikat;
}

std::string Zertifikatsbauer::Der(const Zertifikat& zertifikat) {
  if (!zertifikat) WirfArgument("zertifikat");
  return Der(*zertifikat);
}

std::string Zertifikatsbauer::Der(const X509& zertifikat) {
  // Called without a buffer it returns just the size; the second call fills the string and has to
  // report the same size.
  int laenge = i2d_X509(&zertifikat, nullptr);
  if (laenge <= 0) WirfOpenSsl("i2d_X509");
  std::string der(static_cast<std::size_t>(laenge), '\0');
  unsigned char* lauf = reinterpret_cast<unsigned char*>(der.data());
  if (i2d_X509(&zertifikat, &lauf) != laenge) WirfOpenSsl("i2d_X509");
  return der;
}

std::string Zertifikatsbauer::Fingerabdruck(const Zertifikat& zertifikat) {
  if (!zertifikat) WirfArgument("zertifikat");
  return Fingerabdruck(*zertifikat);
}

std::string Zertifikatsbauer::Fingerabdruck(const X509& zertifikat) {
  std::string der = Der(zertifikat);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  if (EVP_Digest(der.data(), der.size(), digest, &laenge, EVP_sha256(), nullptr) != 1) WirfOpenSsl("SHA-256");
  std::string abdruck;
  // Two digits and a colon for each byte: 96 characters reserved for SHA-256, of which 95 are
  // used, as the first pair has no colon before it.
  abdruck.reserve(laenge * 3);
  for (unsigned int i = 0; i < laenge; ++i) {
    if (i > 0) abdruck += ':';
    abdruck += text::HexZiffer(digest[i] >> 4u, true);
    abdruck += text::HexZiffer(digest[i], true);
  }
  return abdruck;
}

std::string Zertifikatsbauer::Pem(const Zertifikat& zertifikat) {
  if (!zertifikat) WirfArgument("zertifikat");
  BioZeiger bio = NeuerSpeicherBio();
  Pruefe(PEM_write_bio_X509(bio.get(), zertifikat.get()), "PEM_write_bio_X509");
  return BioInhalt(bio.get());
}

// --- Keys ---

Schluessel Zertifikatsbauer::NeuerRsaSchluessel(unsigned bits) {
  // The arguments after the key type are variadic, and for RSA OpenSSL reads a size_t there.
  // Without the cast an unsigned int would be passed, which may differ in width.
  SchluesselZeiger schluessel(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(bits)));
  if (!schluessel) WirfOpenSsl("RSA-Schlüssel");
  return Teile(std::move(schluessel));
}

Schluessel Zertifikatsbauer::NeuerEcSchluessel(std::string_view kurve) {
  // OpenSSL expects a terminated C string, which a string_view does not promise.
  std::string name(kurve);
  SchluesselZeiger schluessel(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", name.c_str()));
  if (!schluessel) WirfOpenSsl("EC-Schlüssel " + name);
  return Teile(std::move(schluessel));
}

std::string Zertifikatsbauer::SchluesselPem(const Schluessel& schluessel) {
  if (!schluessel) WirfArgument("schluessel");
  BioZeiger bio = NeuerSpeicherBio();
  // No cipher and no passphrase: the key is written in the clear, so the caller has to protect the
  // text.
  Pruefe(PEM_write_bio_PrivateKey(bio.get(), schluessel.get(), nullptr, nullptr, 0, nullptr, nullptr),
         "PEM_write_bio_PrivateKey");
  return BioInhalt(bio.get());
}

std::string Zertifikatsbauer::SchluesselDer(const Schluessel& schluessel) {
  if (!schluessel) WirfArgument("schluessel");
  BioZeiger bio = NeuerSpeicherBio();
  Pruefe(i2d_PKCS8PrivateKey_bio(bio.get(), schluessel.get(), nullptr, nullptr, 0, nullptr, nullptr),
         "i2d_PKCS8PrivateKey_bio");
  return BioInhalt(bio.get());
}

// Tells PEM from DER by looking for the PEM marker anywhere in the input, so text may stand before
// the block. The size limit is INT_MAX because BIO_new_mem_buf takes an int. That BIO reads the
// caller's bytes in place, so they must stay valid until the key has been parsed.
std::optional<Schluessel> Zertifikatsbauer::LiesSchluessel(std::string_view pemOderDer) {
  if (pemOderDer.empty() || pemOderDer.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  SchluesselZeiger schluessel;
  if (pemOderDer.find("-----BEGIN") != std::string_view::npos) {
    BioZeiger bio(BIO_new_mem_buf(pemOderDer.data(), static_cast<int>(pemOderDer.size())));
    if (bio) schluessel.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, KeinPasswort, nullptr));
  } else {
    const unsigned char* lauf = Bytes(pemOderDer);
    schluessel.reset(d2i_AutoPrivateKey(nullptr, &lauf, static_cast<long>(pemOderDer.size())));
  }
  // Emptied on success as well, since trying out key formats can leave errors behind even when one
  // of them fits.
  OpenSslFehlertext();
  if (!schluessel) return std::nullopt;
  return Teile(std::move(schluessel));
}

// --- Building ---

Zertifikatsbauer::Zertifikatsbauer() {
  Zeitpunkt jetzt = Zeitpunkt::JetztUtc();
  von_ = jetzt - Dauer(std::chrono::hours(24));
  bis_ = jetzt + Dauer(std::chrono::hours(24 * 365));
  unsigned char zufall[16];
  if (RAND_bytes(zufall, sizeof zufall) != 1) WirfOpenSsl("RAND_bytes");
  // Clearing the top bit avoids a negative number, and setting the lowest bit avoids a leading
  // zero byte. For example 0x80 becomes 0x01 and 0xFE becomes 0x7F; the serial stays 16 bytes long
  // either way.
  zufall[0] = static_cast<unsigned char>((zufall[0] & 0x7F) | 0x01);  // positive, minimal encoding
  seriennummer_.assign(reinterpret_cast<const char*>(zufall), sizeof zufall);
}

// Only the settings of a root are made here. The certificate becomes self-signed by calling Baue
// without an issuer.
Zertifikatsbauer Zertifikatsbauer::Wurzel(std::string_view name) {
  Zertifikatsbauer bauer;
  bauer.Name(name).Zertifizierungsstelle().Schluesselverwendung("keyCertSign,cRLSign");
  return bauer;
}

Zertifikatsbauer Zertifikatsbauer::Zwischenstelle(std::string_view name, std::optional<int> pfadlaenge) {
  Zertifikatsbauer bauer;
  bauer.Name(name).Zertifizierungsstelle(pfadlaenge).Schluesselverwendung("keyCertSign,cRLSign");
  return bauer;
}

Zertifikatsbauer Zertifikatsbauer::Codesignatur(std::string_view organisation) {
  Zertifikatsbauer bauer;
  // The usage constant needs its namespace in front, because inside the class the bare name means
  // this function.
  bauer.Namensteil("O", organisation)
      .Namensteil("CN", organisation)
      .KeineZertifizierungsstelle()
      .Schluesselverwendung("digitalSignature")
      .ErweiterteVerwendung({zertifikate::Codesignatur});
  return bauer;
}

Zertifikatsbauer Zertifikatsbauer::Zeitstempelstelle(std::string_view name) {
  Zertifikatsbauer bauer;
  // RFC 3161 asks for time stamping as the sole extended usage and for a critical extension, hence
  // the flag that the code-signing preset leaves off.
  bauer.Name(name)
      .KeineZertifizierungsstelle()
      .Schluesselverwendung("digitalSignature")
      .ErweiterteVerwendung({zertifikate::Zeitstempelung}, true);
  return bauer;
}

Zertifikatsbauer& Zertifikatsbauer::Namensteil(std::string_view feld, std::string_view wert,
                                               bool mitVorigem) {
  // The first attribute has no previous name to join, so the flag is dropped for it. BaueMit
  // relies on this when it tells OpenSSL where to put the entry.
  name_.push_back({std::string(feld), std::string(wert), mitVorigem && !name_.empty()});
  return *this;
}

Zertifikatsbauer& Zertifikatsbauer::Name(std::string_view cn) {
  name_.clear();
  return Namensteil("CN", cn);
}

// The key is shared with the caller, not duplicated. A null handle returns the builder to
// generating an RSA key in each Baue.
Zertifikatsbauer& Zertifikatsbauer::MitSchluessel(Schluessel schluessel) {
  schluessel_ = std::move(schluessel);
  return *this;
}

Zertifikatsbauer& Zertifikatsbauer::Gueltig(Zeitpunkt von, Zeitpunkt bis) {
  von_ = von;
  bis_ = bis;
  return *this;
}

Zertifikatsbauer& Zertifikatsbauer::Seriennummer(std::string_view bytes) {
  if (bytes.empty()) WirfArgument("bytes");
  seriennummer_ = std::string(bytes);
  return *this;
}

Zertifikatsbauer& Zertifikatsbauer::Seriennummer(std::uint64_t nummer) {
  // Written without leading zeros: 300 becomes the bytes 01 2C.
  return Seriennummer(GrosseEndeBytes(nummer));
}

Zertifikatsbauer& Zertifikatsbauer::SigniertMit(Digest digest) {
  digest_ = digest;
  return *this;
}

// Keeps at most one configured entry for a name. A replacement stays at the old position, so
// changing a preset's value does not alter the order of extensions in the certificate. Raw entries
// are skipped in the search, even when they carry the same name.
void Zertifikatsbauer::SetzeZusatz(Zusatz zusatz) {
  auto gleich = [&](const Zusatz& z) { return !z.roh && z.name == zusatz.name; };
  auto alt = std::find_if(zusaetze_.begin(), zusaetze_.end(), gleich);
  if (alt != zusaetze_.end())
    *alt = std::move(zusatz);
  else
    zusaetze_.push_back(std::move(zusatz));
}

Zertifikatsbauer& Zertifikatsbauer::Zertifizierungsstelle(std::optional<int> pfadlaenge) {
  std::string wert = "CA:TRUE";
  // A path length of 0 is a real limit and differs from none: it gives "CA:TRUE,pathlen:0", while
  // an empty optional gives only "CA:TRUE".
  if (pfadlaenge) wert += ",pathlen:" + std::to_string(*pfadlaenge);
  SetzeZusatz({"basicConstraints", wert, true, false});
  return *this;
}

Zertifikatsbauer& Zertifikatsbauer::KeineZertifizierungsstelle() {
  SetzeZusatz({"basicConstraints", "CA:FALSE", true, false});
  return *this;
}

Zertifikatsbauer& Zertifikatsbauer::Schluesselverwendung(std::string_view verwendungen) {
  SetzeZusatz({"keyUsage", std::string(verwendungen), true, false});
  return *this;
}

Zertifikatsbauer& Zertifikatsbauer::ErweiterteVerwendung(std::vector<std::string> oids, bool kritisch) {
  if (oids.empty()) WirfArgument("oids");
  std::string wert;
  // Joined by commas, the separator of OpenSSL's configuration text; a comma goes in front of
  // every identifier but the first.
  for (const auto& oid : oids) wert += (wert.empty() ? "" : ",") + oid;
  SetzeZusatz({"extendedKeyUsage", wert, kritisch, false});
  return *this;
}

Zertifikatsbauer& Zertifikatsbauer::Sperrlistenadresse(std::string_view adresse) {
  sperrlistenadressen_.emplace_back(adresse);
  return *this;
}

Zertifikatsbauer& Zertifikatsbauer::Erweiterung(std::string_view oid, std::string_view der, bool kritisch) {
  // Appended without looking for an earlier one, so giving the same identifier twice puts the
  // extension into the certificate twice. Ohne does not remove these entries.
  zusaetze_.push_back({std::string(oid), std::string(der), kritisch, true});
  return *this;
}

Zertifikatsbauer& Zertifikatsbauer::Ohne(std::string_view erweiterung) {
  // The addresses have a list of their own and become an extension only in BaueMit, so the erase
  // below would not find them.
  if (erweiterung == "crlDistributionPoints") sperrlistenadressen_.clear();
  std::erase_if(zusaetze_, [&](const Zusatz& z) { return !z.roh && z.name == erweiterung; });
  return *this;
}

Zertifikatsbauer& Zertifikatsbauer::OhneSchluesselkennungen() {
  schluesselkennungen_ = false;
  return *this;
}

Ausweis Zertifikatsbauer::Baue() const {
  // The local handle keeps a generated key alive while BaueMit uses the raw pointer to sign. The
  // same key is passed in both roles, as signer and as subject.
  Schluessel eigener = schluessel_ ? schluessel_ : NeuerRsaSchluessel();
  return BaueMit(nullptr, eigener.get(), eigener);
}

Ausweis Zertifikatsbauer::Baue(const Ausweis& aussteller) const {
  // Both halves are needed: the certificate supplies the issuer name and key identifier, the key
  // signs.
  if (!aussteller.zertifikat || !aussteller.schluessel) WirfArgument("aussteller");
  Schluessel eigener = schluessel_ ? schluessel_ : NeuerRsaSchluessel();
  return BaueMit(aussteller.zertifikat.get(), aussteller.schluessel.get(), eigener);
}

namespace {

// Takes ownership of the extension at once, so that it is freed on success and on failure alike;
// X509_add_ext stores a copy. A null extension means that the call creating it failed, and is
// reported under the given name. Position -1 appends.
void FuegeAn(X509* zertifikat, X509_EXTENSION* erweiterung, std::string_view was) {
  ErweiterungZeiger besitz(erweiterung);
  if (!besitz) WirfOpenSsl(was);
  Pruefe(X509_add_ext(zertifikat, besitz.get(), -1), was);
}

// Builds the extension from OpenSSL structures instead of configuration text, so a comma in an
// address is not taken for a separator. Each address gets a distribution point of its own, and all
// of them go into a single extension that is not critical.
void FuegeVerteilpunkteAn(X509* zertifikat, const std::vector<std::string>& adressen) {
  using PunkteZeiger = std::unique_ptr<CRL_DIST_POINTS, Freigabe<CRL_DIST_POINTS_free>>;
  PunkteZeiger punkte(sk_DIST_POINT_new_null());
  if (!punkte) WirfOpenSsl("crlDistributionPoints");
  for (const auto& adresse : adressen) {
    DIST_POINT* punkt = DIST_POINT_new();
    // Once pushed, the point belongs to the stack and is freed with it, also when a later step
    // throws. Before that it has to be freed by hand.
    if (punkt == nullptr || sk_DIST_POINT_push(punkte.get(), punkt) == 0) {
      DIST_POINT_free(punkt);
      WirfOpenSsl("crlDistributionPoints");
    }
    punkt->distpoint = DIST_POINT_NAME_new();
    GENERAL_NAMES* namen = GENERAL_NAMES_new();
    GENERAL_NAME* name = GENERAL_NAME_new();
    ASN1_IA5STRING* text = ASN1_IA5STRING_new();
    bool gut = punkt->distpoint != nullptr && namen != nullptr && name != nullptr && text != nullptr &&
               ASN1_STRING_set(text, adresse.data(), static_cast<int>(adresse.size())) == 1;
    // Each pointer is set to null as soon as another object has taken over what it points to. The
    // free calls below ignore null, so they release just the parts that were not handed on,
    // whichever step failed.
    if (gut) {
      GENERAL_NAME_set0_value(name, GEN_URI, text);
      text = nullptr;
      gut = sk_GENERAL_NAME_push(namen, name) != 0;
      if (gut) name = nullptr;
    }
    if (gut) {
      // Type 0 selects the full name in this choice. It has to be set along with the pointer,
      // because encoding and freeing go by the type.
      punkt->distpoint->type = 0;
      punkt->distpoint->name.fullname = namen;
      namen = nullptr;
    }
    ASN1_IA5STRING_free(text);
    GENERAL_NAME_free(name);
    GENERAL_NAMES_free(namen);
    if (!gut) WirfOpenSsl("crlDistributionPoints");
  }
  Pruefe(X509_add1_ext_i2d(zertifikat, NID_crl_distribution_points, punkte.get(), 0, X509V3_ADD_APPEND),
         "crlDistributionPoints");
}

void FuegeRohAn(X509* zertifikat, const std::string& oid, const std::string& der, bool kritisch) {
  // The 1 accepts dotted identifiers only, so a short name such as "keyUsage" is refused here.
  Asn1ObjektZeiger objekt(OBJ_txt2obj(oid.c_str(), 1));
  Asn1TextZeiger wert(ASN1_OCTET_STRING_new());
  if (!objekt || !wert || ASN1_OCTET_STRING_set(wert.get(), Bytes(der), static_cast<int>(der.size())) != 1)
    WirfOpenSsl("Erweiterung " + oid);
  FuegeAn(zertifikat, X509_EXTENSION_create_by_OBJ(nullptr, objekt.get(), kritisch ? 1 : 0, wert.get()),
          "Erweiterung " + oid);
}

}  // namespace

// Fills and signs one certificate. A null issuer means self-signed, in which case the signing key
// must belong to the subject. The order matters: names and public key come before the extensions,
// since key identifiers are derived from them, and the signature comes after everything it covers.
Ausweis Zertifikatsbauer::BaueMit(const X509* aussteller, EVP_PKEY* ausstellerSchluessel,
                                  const Schluessel& eigener) const {
  X509Zeiger zertifikat(X509_new());
  if (!zertifikat) WirfOpenSsl("X509_new");
  X509* x = zertifikat.get();
  // Counted from zero, so 2 stands for v3, the version that allows extensions.
  Pruefe(X509_set_version(x, 2), "X509_set_version");

  Asn1IntegerZeiger serie(ASN1_INTEGER_new());
  if (!serie ||
      ASN1_STRING_set(serie.get(), seriennummer_.data(), static_cast<int>(seriennummer_.size())) != 1)
    WirfOpenSsl("Seriennummer");
  Pruefe(X509_set_serialNumber(x, serie.get()), "Seriennummer");

  NameZeiger name(X509_NAME_new());
  if (!name) WirfOpenSsl("X509_NAME_new");
  for (const auto& teil : name_) {
    // The last argument is the set: 0 starts a new relative name, -1 adds the attribute to the one
    // before. The -1 ahead of it appends at the end.
    Pruefe(X509_NAME_add_entry_by_txt(name.get(), teil.feld.c_str(), MBSTRING_UTF8, Bytes(teil.wert),
                                      static_cast<int>(teil.wert.size()), -1, teil.mitVorigem ? -1 : 0),
           "Name " + teil.feld);
  }
  Pruefe(X509_set_subject_name(x, name.get()), "X509_set_subject_name");
  // The setters copy the name, so the subject can serve again as the issuer of a self-signed
  // certificate.
  Pruefe(X509_set_issuer_name(x, aussteller ? X509_get_subject_name(aussteller) : name.get()),
         "X509_set_issuer_name");

  Asn1ZeitZeiger von(AlsAsn1Zeit(von_));
  Asn1ZeitZeiger bis(AlsAsn1Zeit(bis_));
  Pruefe(X509_set1_notBefore(x, von.get()), "notBefore");
  Pruefe(X509_set1_notAfter(x, bis.get()), "notAfter");
  Pruefe(X509_set_pubkey(x, eigener.get()), "X509_set_pubkey");

  X509V3_CTX kontext;
  // Tells the extension code whose keys and names to refer to. A self-signed certificate is its
  // own issuer, and the public key must already be set in it. The cast is needed because the
  // function takes a non-const pointer.
  X509V3_set_ctx(&kontext, aussteller ? const_cast<X509*>(aussteller) : x, x, nullptr, nullptr, 0);
  auto konfiguriert = [&](const std::string& kurzname, const std::string& wert) {
    FuegeAn(x, X509V3_EXT_nconf(nullptr, &kontext, kurzname.c_str(), wert.c_str()), kurzname);
  };
  // Configured extensions go in first, in the order they were set. Key identifiers, distribution
  // points and finally the raw entries follow.
  for (const auto& zusatz : zusaetze_) {
    if (zusatz.roh) continue;
    konfiguriert(zusatz.name, (zusatz.kritisch ? "critical," : "") + zusatz.wert);
  }
  if (schluesselkennungen_) {
    // "hash" derives the identifier from the subject's public key. "keyid" takes over the issuer's
    // subject key identifier, and is left out when the certificate is self-signed.
    konfiguriert("subjectKeyIdentifier", "hash");
    if (aussteller) konfiguriert("authorityKeyIdentifier", "keyid");
  }
  if (!sperrlistenadressen_.empty()) FuegeVerteilpunkteAn(x, sperrlistenadressen_);
  for (const auto& zusatz : zusaetze_) {
    if (zusatz.roh) FuegeRohAn(x, zusatz.name, zusatz.wert, zusatz.kritisch);
  }

  // Ed25519 does its own hashing, and OpenSSL refuses a digest with it. The signing key decides,
  // not the subject's key, and the configured digest has no effect in that case.
  const EVP_MD* md = EVP_PKEY_is_a(ausstellerSchluessel, "ED25519") ? nullptr : DigestVon(digest_);
  Pruefe(X509_sign(x, ausstellerSchluessel, md), "X509_sign");
  // The subject's key is returned with the certificate, so the result can act as issuer in a
  // further Baue, even when the key was generated for this call.
  return {Teile(std::move(zertifikat)), eigener};
}

}  // namespace velmar::zertifikate
