/*
 * Decides from one certificate revocation list whether a given certificate is revoked, and finds
 * the web addresses a certificate names for such lists. A check first splits the list into its
 * signed part, algorithm and signature, then verifies the signature with the issuer's key, and
 * only then reads issuer name, dates and entries from those same signed bytes. Content that cannot
 * be read, verified or matched ends as Unbekannt, never as Gut. The functions share no changing
 * state; the next update time travels back through an output parameter.
 */
#include "Global.Pakete/Sperrliste.h"

#include <openssl/evp.h>

#include <exception>

#include "Global.Pakete/Zertifikatsteile.h"
#include "Plattform/Fehler.h"
#include "Plattform/Text.h"

namespace velmar::pakete {

namespace {

// Ties an algorithm identifier to the key type and digest it demands, so a list cannot pair an RSA
// identifier with an EC issuer key.
struct Verfahren {
  std::string_view oid;
  int schluesselart;
  const EVP_MD* (*digest)();
};

// An identifier missing here, such as RSA with SHA-1, makes SignaturStimmt return false and the
// list Unbekannt.
constexpr Verfahren kVerfahren[] = {
    {"1.2.840.113549.1.1.11", EVP_PKEY_RSA, &EVP_sha256},
    {"1.2.840.113549.1.1.12", EVP_PKEY_RSA, &EVP_sha384},
    {"1.2.840.113549.1.1.13", EVP_PKEY_RSA, &EVP_sha512},
    {"1.2.840.10045.4.3.2", EVP_PKEY_EC, &EVP_sha256},
    {"1.2.840.10045.4.3.3", EVP_PKEY_EC, &EVP_sha384},
    {"1.2.840.10045.4.3.4", EVP_PKEY_EC, &EVP_sha512},
};

bool IstWebadresse(std::string_view adresse) {
  auto beginnt = [&](std::string_view schema) {
    return adresse.size() >= schema.size() && text::GleichOhneAsciiFall(adresse.substr(0, schema.size()), schema);
  };
  return beginnt("http://") || beginnt("https://");
}

// The outer structure of a list: what is signed, by which algorithm, and the signature.
struct Gerippe {
  // Both views own nothing; the list's bytes must outlive them.
  std::string_view tbs;
  std::string algorithmus;
  std::string_view signatur;
};

// Exactly three elements are accepted, with nothing after the third and nothing after the outer
// sequence.
std::optional<Gerippe> LiesGerippe(std::string_view liste) {
  Asn1Leser aussen(liste, Asn1Regeln::Der);
  auto teile = aussen.Sequenz();
  if (!teile || !aussen.AmEnde()) return std::nullopt;
  Gerippe g;
  auto tbs = teile->Lies(asn1::Sequence);
  if (!tbs) return std::nullopt;
  // The whole element, header included, because the signature covers the header too and LiesInhalt
  // opens the sequence again.
  g.tbs = tbs->ganz;
  auto algorithmus = teile->Sequenz();
  if (!algorithmus) return std::nullopt;
  auto oid = algorithmus->Oid();
  if (!oid) return std::nullopt;
  g.algorithmus = std::move(*oid);
  auto bits = teile->Bitfolge();
  if (!bits || !teile->AmEnde()) return std::nullopt;
  g.signatur = bits->bytes;
  return g;
}

// The part of tbsCertList after the signature test: issuer, freshness, entries.
Sperrstand LiesInhalt(std::string_view tbs, const X509& aussteller, const X509& zertifikat, Zeitpunkt jetzt,
                      std::optional<Zeitpunkt>& naechste) {
  Asn1Leser aussen(tbs, Asn1Regeln::Der);
  auto felder = aussen.Sequenz();
  if (!felder) return Sperrstand::Unbekannt;
  auto tag = felder->NaechsterTag();
  // The version is optional: without an INTEGER reading goes straight on, but one that is present
  // must be readable.
  if (tag && tag->Ist(asn1::Integer) && !felder->Ganzzahl()) return Sperrstand::Unbekannt;
  if (!felder->Lies(asn1::Sequence)) return Sperrstand::Unbekannt;  // signature, not compared

  auto ausstellerName = felder->Lies(asn1::Sequence);
  // Names are compared as encoded bytes, so an equal name in another encoding gives Unbekannt.
  if (!ausstellerName || ausstellerName->ganz != Zertifikatsteile::SubjektDer(aussteller)) return Sperrstand::Unbekannt;

  tag = felder->NaechsterTag();
  if (!tag || !Sperrliste::IstZeit(*tag)) return Sperrstand::Unbekannt;
  auto diese = Sperrliste::Zeit(*felder);
  if (!diese) return Sperrstand::Unbekannt;
  std::optional<Zeitpunkt> folgende;
  tag = felder->NaechsterTag();
  if (tag && Sperrliste::IstZeit(*tag)) {
    folgende = Sperrliste::Zeit(*felder);
    if (!folgende) return Sperrstand::Unbekannt;
  }
  // Both limits are inclusive: a list dated exactly jetzt + Vorlauf, or whose next update is
  // exactly jetzt, still counts. Without a next update only the first limit applies.
  if (*diese > jetzt + Sperrliste::Vorlauf || (folgende && *folgende < jetzt)) return Sperrstand::Unbekannt;

  const std::string gesucht = Sperrliste::Kurz(Zertifikatsteile::Seriennummer(zertifikat));
  // Gut stands unless an entry matches; a list that leaves out the entries altogether revokes
  // nothing.
  Sperrstand stand = Sperrstand::Gut;
  tag = felder->NaechsterTag();
  if (tag && tag->Ist(asn1::Sequence)) {
    auto eintraege = felder->Sequenz();
    if (!eintraege) return Sperrstand::Unbekannt;
    while (eintraege->HatMehr()) {
      auto eintrag = eintraege->Sequenz();
      if (!eintrag) return Sperrstand::Unbekannt;
      auto nummer = eintrag->Ganzzahl();
      if (!nummer) return Sperrstand::Unbekannt;
      if (Sperrliste::Kurz(*nummer) == gesucht) {
        stand = Sperrstand::Gesperrt;
        // Entries behind the match are not read, whereas an unreadable one before it has already
        // given Unbekannt.
        break;
      }
    }
    // The loop may also stop because reading failed; without this test a broken list could pass as
    // Gut.
    if (eintraege->Gescheitert()) return Sperrstand::Unbekannt;
  }
  // Set only once a verdict stands, so Unbekannt leaves it empty.
  naechste = folgende;
  return stand;
}

}  // namespace

// Walks the distribution points and keeps their http and https addresses in encoded order,
// duplicates included. Malformed data ends the walk, but addresses found before it are still
// returned; without the extension the result is empty.
std::vector<std::string> Sperrliste::Adressen(const X509* zertifikat) {
  if (zertifikat == nullptr) WirfArgument("zertifikat");
  std::vector<std::string> adressen;
  auto wert = Zertifikatsteile::Erweiterung(*zertifikat, NID_crl_distribution_points);
  if (!wert) return adressen;
  Asn1Leser aussen(*wert, Asn1Regeln::Der);
  auto punkte = aussen.Sequenz();
  if (!punkte) return adressen;
  while (punkte->HatMehr()) {
    auto punkt = punkte->Sequenz();
    if (!punkt) return adressen;
    auto tag = punkt->NaechsterTag();
    if (!tag || !tag->Ist(Asn1Kennung::Kontext(0))) continue;  // no distributionPoint
    auto name = punkt->Betrete(Asn1Kennung::Kontext(0));
    if (!name) return adressen;
    tag = name->NaechsterTag();
    if (!tag || !tag->Ist(Asn1Kennung::Kontext(0))) continue;  // nameRelativeToCRLIssuer
    auto namen = name->Betrete(Asn1Kennung::Kontext(0));
    if (!namen) return adressen;
    while (namen->HatMehr()) {
      tag = namen->NaechsterTag();
      if (!tag) return adressen;
      // Tag 6 marks a URI among the general names; other kinds are stepped over so that later URIs
      // are still found.
      if (!tag->Ist(Asn1Kennung::Kontext(6))) {
        if (!namen->Ueberspringe()) return adressen;
        continue;
      }
      auto adresse = namen->Ia5Text(Asn1Kennung::Kontext(6));
      if (!adresse) return adressen;
      if (IstWebadresse(*adresse)) adressen.emplace_back(*adresse);
    }
  }
  return adressen;
}

Sperrstand Sperrliste::Pruefe(std::string_view liste, const X509* aussteller, const X509* zertifikat, Zeitpunkt jetzt,
                              std::optional<Zeitpunkt>& naechste) {
  // Missing arguments raise ahead of the try block, which would otherwise turn the caller's
  // mistake into Unbekannt.
  if (aussteller == nullptr) WirfArgument("aussteller");
  if (zertifikat == nullptr) WirfArgument("zertifikat");
  naechste.reset();
  if (liste.empty() || liste.size() > HoechsteGroesse) return Sperrstand::Unbekannt;
  try {
    auto gerippe = LiesGerippe(liste);
    if (!gerippe || !SignaturStimmt(gerippe->algorithmus, gerippe->tbs, gerippe->signatur, aussteller))
      return Sperrstand::Unbekannt;
    return LiesInhalt(gerippe->tbs, *aussteller, *zertifikat, jetzt, naechste);
  } catch (const std::exception&) {
    // Whatever fails while a list is read makes the list unusable, nothing more.
    naechste.reset();
    return Sperrstand::Unbekannt;
  }
}

bool Sperrliste::SignaturStimmt(std::string_view algorithmus, std::string_view signiert, std::string_view signatur,
                                const X509* aussteller) {
  if (aussteller == nullptr) WirfArgument("aussteller");
  for (const auto& v : kVerfahren)
    if (v.oid == algorithmus)
      return Zertifikatsteile::SignaturGilt(*aussteller, v.schluesselart, v.digest(), signiert, signatur);
  return false;
}

bool Sperrliste::IstZeit(const Asn1Tag& tag) noexcept { return tag.Ist(asn1::UtcTime) || tag.Ist(asn1::GeneralizedTime); }

// Picks the reader by tag without advancing first. Anything but UTCTime goes to the
// GeneralizedTime reader, so LiesInhalt asks IstZeit beforehand.
std::optional<Zeitpunkt> Sperrliste::Zeit(Asn1Leser& leser) noexcept {
  auto tag = leser.NaechsterTag();
  if (tag && tag->Ist(asn1::UtcTime)) return leser.UtcZeit();
  return leser.GeneralisierteZeit();
}

// Drops leading zero bytes so that both serial numbers compare by value: 00 8F becomes 8F, while a
// lone 00 stays.
std::string Sperrliste::Kurz(std::string_view seriennummer) {
  while (seriennummer.size() > 1 && seriennummer.front() == '\0') seriennummer.remove_prefix(1);
  return std::string(seriennummer);
}

}  // namespace velmar::pakete
