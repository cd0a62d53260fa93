/*
 * Checks a time-stamp token in a chain in which each link vouches for the next: the signer's
 * certificate for the signature, the signature for the signed attributes, the attributes for the
 * TSTInfo, and the TSTInfo for the caller's signature value. PruefeToken guards size and
 * exceptions, then hands over to Pruefe, which runs the helpers in a fixed order. The first three
 * helpers advance one shared reader through the SignedData and collect what they find in a
 * Gelesen. The later steps work from that struct alone. A helper returns an empty Fehlermeldung to
 * let the check go on, and the first message ends it.
 */
#include "Global.Pakete/Zeitstempel.h"

#include <openssl/evp.h>

#include <algorithm>
#include <exception>

#include "Global.Pakete/Zertifikatsteile.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Fehler.h"

namespace velmar::pakete {

namespace {

using zertifikate::Zertifikat;

constexpr std::string_view kSignedData = "1.2.840.113549.1.7.2";
constexpr std::string_view kTstInfo = "1.2.840.113549.1.9.16.1.4";
constexpr std::string_view kInhaltsart = "1.2.840.113549.1.9.3";
constexpr std::string_view kNachrichtenhash = "1.2.840.113549.1.9.4";
constexpr std::string_view kZeitstempelung = "1.3.6.1.5.5.7.3.8";
constexpr std::string_view kRsaVerfahren[] = {"1.2.840.113549.1.1.1", "1.2.840.113549.1.1.11",
                                              "1.2.840.113549.1.1.12", "1.2.840.113549.1.1.13"};

const std::string kUnlesbar = "Das Zeitstempel-Token ist unlesbar.";

// The last line serves "SHA256" and every unknown name alike, so a name added to HashName needs
// its own branch here or it would silently be hashed as SHA-256.
const EVP_MD* DigestNamens(std::string_view name) {
  if (name == "SHA512") return EVP_sha512();
  if (name == "SHA384") return EVP_sha384();
  return EVP_sha256();
}

// What the token's CMS layers hand on to the checks.
struct Gelesen {
  std::string tstInfo;
  std::vector<Zertifikat> zertifikate;
  Zertifikat stelle;
  std::string hash;           // the signer's digest
  // A view that owns nothing: it is usable only while the bytes it was read from are alive.
  std::string_view attribute; // signedAttrs, complete encoding
  std::string signatur;
};

// ContentInfo, SignedData up to the certificates (BER).
Fehlermeldung LiesHuelle(Asn1Leser& token, std::optional<Asn1Leser>& signedData, Gelesen& g) {
  // On success signedData stands just behind the encapsulated content, which is where
  // LiesZertifikate goes on reading.
  auto info = token.Sequenz();
  if (!info) return kUnlesbar;
  auto art = info->Oid();
  if (!art) return kUnlesbar;
  if (*art != kSignedData) return "Das Zeitstempel-Token ist keine SignedData.";
  auto inhalt = info->Betrete(Asn1Kennung::Kontext(0));
  if (!inhalt) return kUnlesbar;
  signedData = inhalt->Sequenz();
  // The version and the set of digest algorithms are read only to step over them; the digest that
  // counts comes from the SignerInfo.
  if (!signedData || !signedData->Ganzzahl() || !signedData->Lies(asn1::Set)) return kUnlesbar;

  auto gekapselt = signedData->Sequenz();
  if (!gekapselt) return kUnlesbar;
  auto inhaltsart = gekapselt->Oid();
  if (!inhaltsart) return kUnlesbar;
  if (*inhaltsart != kTstInfo) return "Das Zeitstempel-Token enthält keine TSTInfo.";
  auto eContent = gekapselt->Betrete(Asn1Kennung::Kontext(0));
  if (!eContent) return kUnlesbar;
  auto tst = eContent->Oktette();
  if (!tst) return kUnlesbar;
  // Only the contents of the OCTET STRING are kept, without tag and length, because the message
  // digest is computed over exactly these bytes.
  g.tstInfo = std::move(*tst);
  return {};
}

// certificates [0] and crls [1], both optional.
Fehlermeldung LiesZertifikate(Asn1Leser& signedData, Gelesen& g) {
  auto tag = signedData.NaechsterTag();
  if (tag && tag->Ist(Asn1Kennung::Kontext(0))) {
    auto menge = signedData.Betrete(Asn1Kennung::Kontext(0));
    if (!menge) return kUnlesbar;
    while (menge->HatMehr()) {
      auto element = menge->Lies();
      if (!element) return kUnlesbar;
      if (!element->tag.Ist(asn1::Sequence)) continue;  // attribute and other certificates
      auto zertifikat = zertifikate::Zertifikatsbauer::AusDer(element->ganz);
      if (!zertifikat) return kUnlesbar;
      g.zertifikate.push_back(std::move(*zertifikat));
      // Tested after the insertion, so 20 certificates pass and the 21st ends the reading.
      if (g.zertifikate.size() > Zeitstempel::HoechsteZertifikate)
        return "Das Zeitstempel-Token hat zu viele Zertifikate.";
    }
    // The tag must be fetched again after the certificates; with the old [0] still in hand, a
    // following [1] would not be skipped and LiesSignatur would meet it instead of its set.
    tag = signedData.NaechsterTag();
  }
  if (tag && tag->Ist(Asn1Kennung::Kontext(1)) && !signedData.Ueberspringe()) return kUnlesbar;
  return {};
}

// The one SignerInfo: who signed, with which digest, over which attributes.
Fehlermeldung LiesSignatur(Asn1Leser& signedData, Gelesen& g) {
  auto infos = signedData.Menge();
  if (!infos) return kUnlesbar;
  auto info = infos->Sequenz();
  if (!info) return kUnlesbar;
  // An empty set has already failed above as unreadable; this message is for two or more signers.
  if (infos->HatMehr()) return "Das Zeitstempel-Token hat mehr als eine Signatur.";
  if (!info->Ganzzahl()) return kUnlesbar;

  auto tag = info->NaechsterTag();
  if (!tag) return kUnlesbar;
  // CMS lets a signer be named by issuer and serial number, a SEQUENCE, or by a key identifier
  // under another tag; only the first form is accepted.
  if (!tag->Ist(asn1::Sequence))
    return "Das Zeitstempel-Token nennt sein Zertifikat nicht über Aussteller und Seriennummer.";
  auto kennung = info->Sequenz();
  if (!kennung) return kUnlesbar;
  auto aussteller = kennung->Lies(asn1::Sequence);
  auto seriennummer = kennung->Ganzzahl();
  if (!aussteller || !seriennummer) return kUnlesbar;
  // Both parts are compared as encoded bytes, so the same issuer name in a different string
  // encoding does not match.
  auto passt = [&](const Zertifikat& z) {
    return Zertifikatsteile::AusstellerDer(*z) == aussteller->ganz &&
           Zertifikatsteile::Seriennummer(*z) == *seriennummer;
  };
  auto gefunden = std::find_if(g.zertifikate.begin(), g.zertifikate.end(), passt);
  if (gefunden == g.zertifikate.end()) return "Das Zertifikat der Zeitstempelstelle fehlt im Token.";
  g.stelle = *gefunden;

  auto digest = Zeitstempel::LiesAlgorithmus(*info);
  if (!digest) return kUnlesbar;
  auto hash = Zeitstempel::HashName(*digest);
  if (!hash) return "Das Zeitstempel-Token benutzt ein unbekanntes Hashverfahren.";
  g.hash = *hash;

  // Asked before the tag is read, so that a SignerInfo ending here is reported as lacking
  // attributes and not as unreadable.
  if (!info->HatMehr()) return "Dem Zeitstempel-Token fehlen die signierten Attribute.";
  tag = info->NaechsterTag();
  if (!tag) return kUnlesbar;
  if (!tag->Ist(Asn1Kennung::Kontext(0))) return "Dem Zeitstempel-Token fehlen die signierten Attribute.";
  auto attribute = info->Lies();
  if (!attribute) return kUnlesbar;
  g.attribute = attribute->ganz;

  auto verfahren = Zeitstempel::LiesAlgorithmus(*info);
  if (!verfahren) return kUnlesbar;
  if (std::find(std::begin(kRsaVerfahren), std::end(kRsaVerfahren), *verfahren) == std::end(kRsaVerfahren))
    return "Das Zeitstempel-Token ist nicht mit RSA signiert.";
  auto signatur = info->Oktette();
  if (!signatur) return kUnlesbar;
  g.signatur = std::move(*signatur);
  return {};
}

// signedAttrs (DER): the content type and the digest of the TSTInfo.
Fehlermeldung PruefeAttribute(const Gelesen& g) {
  // The envelope is read as BER, but the attributes are read again under DER rules, the encoding
  // their signature is defined over.
  Asn1Leser aussen(g.attribute, Asn1Regeln::Der);
  auto attribute = aussen.Betrete(Asn1Kennung::Kontext(0));
  if (!attribute) return kUnlesbar;
  // Both stay empty when the attribute is absent, which then gives the same message as a wrong
  // value.
  std::optional<std::string> inhaltsart;
  std::optional<std::string> nachrichtenhash;
  while (attribute->HatMehr()) {
    auto attribut = attribute->Sequenz();
    if (!attribut) return kUnlesbar;
    auto art = attribut->Oid();
    if (!art) return kUnlesbar;
    auto werte = attribut->Menge();
    if (!werte) return kUnlesbar;
    if (*art == kInhaltsart) {
      inhaltsart = werte->Oid();
      if (!inhaltsart) return kUnlesbar;
    } else if (*art == kNachrichtenhash) {
      nachrichtenhash = werte->Oktette();
      if (!nachrichtenhash) return kUnlesbar;
    }
  }
  if (!inhaltsart || *inhaltsart != kTstInfo) return "Die Inhaltsart des Zeitstempel-Tokens stimmt nicht.";
  // The RSA signature covers only the attributes; this comparison is what ties the TSTInfo, and so
  // the time in it, to that signature.
  if (!nachrichtenhash || *nachrichtenhash != Zeitstempel::HashDaten(g.hash, g.tstInfo))
    return "Der Nachrichtenhash des Zeitstempel-Tokens stimmt nicht.";
  return {};
}

// TSTInfo (DER): the imprint over the caller's signature value, and the time.
Fehlermeldung LiesTstInfo(const Gelesen& g, std::string_view signaturwert, Zeitpunkt& zeit) {
  Asn1Leser aussen(g.tstInfo, Asn1Regeln::Der);
  auto info = aussen.Sequenz();
  // Version and policy are stepped over, as the serial number is further down; the fields must be
  // consumed in their order to reach the imprint and genTime.
  if (!info || !info->Ganzzahl() || !info->Oid()) return kUnlesbar;
  auto abdruck = info->Sequenz();
  if (!abdruck) return kUnlesbar;
  auto verfahren = Zeitstempel::LiesAlgorithmus(*abdruck);
  if (!verfahren) return kUnlesbar;
  auto hashwert = abdruck->Oktette();
  if (!hashwert) return kUnlesbar;
  auto hash = Zeitstempel::HashName(*verfahren);
  // An imprint made with an unknown digest cannot be compared and counts as one for other data.
  if (!hash || *hashwert != Zeitstempel::HashDaten(*hash, signaturwert)) return "Der Zeitstempel gilt für andere Daten.";
  if (!info->Ganzzahl()) return kUnlesbar;
  auto genTime = info->GeneralisierteZeit();
  if (!genTime) return kUnlesbar;
  zeit = *genTime;
  return {};
}

}  // namespace

bool Zeitstempel::PruefeToken(std::optional<std::string_view> token, std::string_view signaturwert,
                              std::optional<Zeitstempeltoken>& fakten, std::string& meldung) {
  // Cleared before the first return, so a refused token never leaves the caller with facts or a
  // message from an earlier call.
  fakten.reset();
  meldung.clear();
  if (!token || token->empty() || token->size() > HoechsteGroesse) {
    meldung = "Das Zeitstempel-Token fehlt oder ist zu gross.";
    return false;
  }
  Fehlermeldung ergebnis;
  try {
    ergebnis = Pruefe(*token, signaturwert, fakten);
  } catch (const std::exception&) {
    // OpenSSL or memory giving out inside: the token cannot be read, nothing more.
    ergebnis = kUnlesbar;
  }
  if (!ergebnis) return true;
  fakten.reset();
  meldung = std::move(ergebnis).Text();
  return false;
}

Fehlermeldung Zeitstempel::Pruefe(std::string_view token, std::string_view signaturwert,
                                  std::optional<Zeitstempeltoken>& fakten) {
  fakten.reset();
  Gelesen g;
  Asn1Leser leser(token, Asn1Regeln::Ber);
  std::optional<Asn1Leser> signedData;
  if (auto m = LiesHuelle(leser, signedData, g)) return m;
  if (auto m = LiesZertifikate(*signedData, g)) return m;
  if (auto m = LiesSignatur(*signedData, g)) return m;
  if (auto m = PruefeAttribute(g)) return m;

  // The signature covers the attributes encoded as a SET, not under their [0] tag.
  std::string signiert(g.attribute);
  // The tags [0] (0xA0) and SET (0x31) are one byte each, so swapping the first byte leaves length
  // and contents valid. The string is not empty, since LiesSignatur has read a whole element into
  // it.
  signiert[0] = '\x31';
  if (!Zertifikatsteile::SignaturGilt(*g.stelle, EVP_PKEY_RSA, DigestNamens(g.hash), signiert, g.signatur))
    return "Die Signatur des Zeitstempel-Tokens ist falsch.";
  if (!FuerZeitstempel(g.stelle.get()))
    return "Das Zertifikat der Zeitstempelstelle ist nicht für Zeitstempel bestimmt.";

  Zeitpunkt zeit;
  if (auto m = LiesTstInfo(g, signaturwert, zeit)) return m;
  // The facts are set only here, after the last check; the signer's certificate is in Stelle and
  // also remains in the list.
  fakten = Zeitstempeltoken{zeit, g.stelle, std::move(g.zertifikate)};
  return {};
}

bool Zeitstempel::FuerZeitstempel(const X509* zertifikat) {
  // A null pointer is the caller's mistake and raises an argument error instead of answering
  // false.
  if (zertifikat == nullptr) WirfArgument("zertifikat");
  return Zertifikatsteile::HatVerwendung(*zertifikat, kZeitstempelung);
}

std::optional<std::string> Zeitstempel::LiesAlgorithmus(Asn1Leser& leser) {
  auto algorithmus = leser.Sequenz();
  if (!algorithmus) return std::nullopt;
  // Reading the SEQUENCE has already moved the outer reader past it, so the parameters are left
  // behind with the inner reader.
  return algorithmus->Oid();
}

std::optional<std::string> Zeitstempel::HashName(std::string_view oid) {
  if (oid == "2.16.840.1.101.3.4.2.1") return "SHA256";
  if (oid == "2.16.840.1.101.3.4.2.2") return "SHA384";
  if (oid == "2.16.840.1.101.3.4.2.3") return "SHA512";
  return std::nullopt;
}

std::string Zeitstempel::HashDaten(std::string_view name, std::string_view daten) {
  unsigned char wert[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  // When this is reached through PruefeToken, the exception is caught there and becomes the
  // message for an unreadable token.
  if (EVP_Digest(daten.data(), daten.size(), wert, &laenge, DigestNamens(name), nullptr) != 1)
    throw Fehler(Fehlerart::UngueltigeOperation, "Der Hash lässt sich nicht berechnen.");
  // Raw digest bytes, not hexadecimal text: 32 for SHA-256, 48 for SHA-384 and 64 for SHA-512,
  // directly comparable with octets read from the token.
  return std::string(reinterpret_cast<const char*>(wert), laenge);
}

}  // namespace velmar::pakete
