/*
 * Builds a signed package in a draft beside its target and puts it in place only after reading it
 * back. Baue checks the signer and the members first, then hashes the files, writes the content
 * table, signs its bytes and packs table, signature and files in that order. The sorted file list
 * fixes the order of the table and of the archive, and the read-back compares by position.
 * Refusals come back as a Fehlermeldung; whichever way Baue ends early, Entwurf removes the draft.
 */
#include "Werkzeug/Paketbauer.h"

#include <openssl/evp.h>

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include <boost/json.hpp>

#include "Global.Pakete/Base64.h"
#include "Global.Pakete/Paketsignatur.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Json.h"
#include "Plattform/Text.h"
#include "Plattform/ZipArchiv.h"
#include "Plattform/Zwischendatei.h"
#include "Werkzeug/Zipschreiber.h"

namespace velmar::werkzeug {

namespace fs = std::filesystem;
namespace bj = boost::json;
using pakete::Paketeintrag;
using pakete::Paketinhalt;
using zertifikate::Zertifikatsbauer;

namespace {

std::string Gequotet(std::string_view pfad) { return text::Zitat(pfad); }

// The RSA signature (PKCS #1 v1.5, SHA-256) over the bytes.
std::string Signiere(EVP_PKEY* schluessel, std::string_view daten) {
  zertifikate::MdKontextZeiger kontext(EVP_MD_CTX_new());
  // Belongs to `kontext` once the init call has set it, so it is not freed here.
  EVP_PKEY_CTX* pk = nullptr;
  // EVP_DigestSign runs twice: without a buffer it tells the most bytes it may need, then it signs
  // and sets the length really used. A 3072-bit key gives 384 bytes.
  std::size_t laenge = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(daten.data());
  if (!kontext || EVP_DigestSignInit(kontext.get(), &pk, EVP_sha256(), nullptr, schluessel) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(pk, RSA_PKCS1_PADDING) <= 0 ||
      EVP_DigestSign(kontext.get(), nullptr, &laenge, bytes, daten.size()) != 1)
    zertifikate::WirfOpenSsl("EVP_DigestSign");
  std::string signatur(laenge, '\0');
  if (EVP_DigestSign(kontext.get(), reinterpret_cast<unsigned char*>(signatur.data()), &laenge, bytes,
                     daten.size()) != 1)
    zertifikate::WirfOpenSsl("EVP_DigestSign");
  signatur.resize(laenge);
  return signatur;
}

// What the launcher's content rules would refuse about the members.
Fehlermeldung PruefeMitglieder(const std::vector<Nutzdatei>& dateien) {
  if (dateien.size() > Paketinhalt::HoechstEintraege)
    return "Mehr als " + std::to_string(Paketinhalt::HoechstEintraege) +
           " Dateien: ein solches Paket nähme der Starter nicht an.";
  // Holds views into `dateien`, which must not change while the set lives. Hash and comparison
  // ignore case.
  std::unordered_set<std::string_view, text::OhneFallHash, text::OhneFallGleich> gesehen;
  std::uint64_t summe = 0;
  for (const Nutzdatei& datei : dateien) {
    if (datei.Pfad == Paketinhalt::Inhaltsverzeichnis || datei.Pfad == Paketinhalt::Signaturdatei)
      return Gequotet(datei.Pfad) + " ist ein Name, den das Paket selbst braucht.";
    if (Fehlermeldung fehler = Paketinhalt::PfadFehler(datei.Pfad))
      return Gequotet(datei.Pfad) + ": " + fehler.Text();
    // After "A.txt", inserting "a.txt" fails and `wo` points at the earlier name, so the message
    // can show both.
    if (auto [wo, neu] = gesehen.insert(datei.Pfad); !neu)
      return Gequotet(*wo) + " und " + Gequotet(datei.Pfad) + " unterscheiden sich nur in der Schreibweise.";
    summe += static_cast<std::uint64_t>(datei.Groesse);
    // The shift by 20 turns bytes into MiB for the message: 1073741824 becomes 1024.
    if (summe > Paketinhalt::HoechstEntpackt)
      return "Die Dateien sind zusammen grösser als " + std::to_string(Paketinhalt::HoechstEntpackt >> 20) +
             " MiB: ein solches Paket nähme der Starter nicht an.";
  }
  return {};
}

// Removes a half-written file unless it was kept.
struct Entwurf {
  fs::path datei;
  bool behalten = false;
  // Runs on each early return and when an exception passes through, so a failed build leaves the
  // old package alone and cleans up its own draft.
  ~Entwurf() {
    if (behalten) return;
    dateien::TryEntferneBaum(datei);
  }
};

// The archive as the launcher will read it must hold exactly the table: a file
// that changed while it was packed is caught here.
Fehlermeldung LiestSichWieGeschrieben(const fs::path& paket, const std::vector<Paketeintrag>& tabelle) {
  std::vector<Paketeintrag> gelesen;
  try {
    gelesen = Paketinhalt::Lies(ZipArchiv::Oeffne(paket));
  } catch (const Fehler& f) {
    // Only invalid data says something about the archive; a disk error is passed on as it is.
    if (f.Art() != Fehlerart::UngueltigeDaten) throw;
    return std::string("Das geschriebene Paket ist unlesbar: ") + f.what();
  }
  // Position counts: a missing or changed member shows at its index, and the size check after the
  // loop catches surplus ones.
  for (std::size_t i = 0; i < tabelle.size(); ++i) {
    if (i >= gelesen.size() || gelesen[i] != tabelle[i])
      return Gequotet(tabelle[i].Pfad) + " hat sich beim Packen verändert; das Paket ist nicht geschrieben.";
  }
  if (gelesen.size() != tabelle.size()) return std::string("Das geschriebene Paket hat Mitglieder zu viel.");
  return {};
}

// The path with its links resolved by the standard library (only the two paths
// the maker named come here); where that fails (on Windows a path beyond MAX_PATH,
// which it passes to the system in the plain form), the absolute path as it reads.
fs::path Aufgeloest(const fs::path& pfad) {
  std::error_code fehler;
  // The package need not exist yet; weakly_canonical accepts a missing tail where canonical would
  // fail.
  fs::path aufgeloest = fs::weakly_canonical(dateien::Absolut(pfad), fehler);
  return fehler ? dateien::Absolut(pfad) : aufgeloest;
}

bool Innerhalb(const fs::path& pfad, const fs::path& ordner) {
  const fs::path p = Aufgeloest(pfad);
  const fs::path o = Aufgeloest(ordner);
  // Compares whole path parts: "/a/b/x.paket" uses up all of "/a/b" and is inside, while
  // "/a/bc/x.paket" differs at "bc" and is not. The folder itself counts as inside.
  auto [ende, _] = std::mismatch(o.begin(), o.end(), p.begin(), p.end());
  return ende == o.end();
}

}  // namespace

Fehlermeldung Paketbauer::PruefeSignierer(const Signierer& signierer) {
  // An empty certificate or key is a mistake of the caller, not of the maker, so it raises instead
  // of giving a message.
  if (!signierer.Zertifikat || !signierer.Schluessel) WirfArgument("signierer");
  if (EVP_PKEY_base_id(signierer.Schluessel.get()) != EVP_PKEY_RSA)
    return "Der Schlüssel ist kein RSA-Schlüssel; Pakete werden mit RSA signiert.";
  if (X509_check_private_key(signierer.Zertifikat.get(), signierer.Schluessel.get()) != 1) {
    zertifikate::OpenSslFehlertext();
    return "Der Schlüssel passt nicht zum Zertifikat.";
  }
  if (!pakete::Paketsignatur::HatVerwendung(signierer.Zertifikat, zertifikate::Codesignatur))
    return "Das Zertifikat ist nicht für Codesignatur bestimmt (erweiterte Verwendung " +
           std::string(zertifikate::Codesignatur) + ").";
  // The one is the signer's own certificate, which goes into the signature file along with the
  // chain.
  if (1 + signierer.Kette.size() > pakete::Paketsignatur::HoechstZertifikate)
    return "Höchstens " + std::to_string(pakete::Paketsignatur::HoechstZertifikate) +
           " Zertifikate passen in die Signatur.";
  return {};
}

std::string Paketbauer::Inhaltsverzeichnis(const std::vector<Paketeintrag>& eintraege) {
  bj::array liste;
  for (const Paketeintrag& e : eintraege)
    liste.push_back(bj::object{{"pfad", e.Pfad}, {"groesse", e.Groesse}, {"sha256", e.Sha256}});
  return json::Schreibe(bj::object{{"format", 1}, {"eintraege", std::move(liste)}});
}

std::optional<std::string> Paketbauer::Signaturdatei(std::string_view inhalt, const Signierer& signierer,
                                                     std::string& meldung) {
  const std::string wert = Signiere(signierer.Schluessel.get(), inhalt);
  bj::array zertifikate;
  // The signer's certificate comes first, then the chain in the order given.
  zertifikate.push_back(bj::string(pakete::Base64::Schreibe(Zertifikatsbauer::Der(signierer.Zertifikat))));
  for (const zertifikate::Zertifikat& z : signierer.Kette)
    zertifikate.push_back(bj::string(pakete::Base64::Schreibe(Zertifikatsbauer::Der(z))));
  bj::object datei{
      {"format", 1}, {"zertifikate", std::move(zertifikate)}, {"signatur", pakete::Base64::Schreibe(wert)}};
  if (signierer.Stempel) {
    // The stamp is made over the raw signature bytes, not over their Base64 text.
    std::optional<std::string> token = signierer.Stempel(wert, meldung);
    if (!token) return std::nullopt;
    datei["zeitstempel"] = pakete::Base64::Schreibe(*token);
  }
  return json::Schreibe(datei);
}

Fehlermeldung Paketbauer::Baue(std::vector<Nutzdatei> dateien, const fs::path& paket, const Signierer& signierer) {
  if (auto fehler = PruefeSignierer(signierer)) return fehler;
  // Must come before the table is built, since the table and the archive both follow this order.
  Nutzlast::Sortiere(dateien);
  if (auto fehler = PruefeMitglieder(dateien)) return fehler;

  Nutzlast::Hashe(dateien);
  std::vector<Paketeintrag> tabelle;
  for (const Nutzdatei& d : dateien) tabelle.push_back({d.Pfad, d.Groesse, d.Sha256});
  const std::string inhalt = Inhaltsverzeichnis(tabelle);
  std::string meldung;
  // Signing and stamping come before the draft exists, so a failed time stamp costs no packing.
  std::optional<std::string> signatur = Signaturdatei(inhalt, signierer, meldung);
  if (!signatur) return meldung;

  Entwurf entwurf{dateien::Zwischendatei::Name(paket)};
  {
    // The block ends the writer's life before the draft is opened again for reading.
    Zipschreiber zip(entwurf.datei);
    zip.Bytes(Paketinhalt::Inhaltsverzeichnis, inhalt);
    zip.Bytes(Paketinhalt::Signaturdatei, std::move(*signatur));
    for (Nutzdatei& d : dateien) {
      if (d.Bytes)
        zip.Bytes(d.Pfad, std::move(*d.Bytes), d.Ausfuehrbar);
      else
        zip.Datei(d.Pfad, d.Datei, d.Ausfuehrbar);
    }
    zip.Schliesse();
  }
  // The files are read once for hashing and again for packing; comparing with the table finds one
  // that changed in between.
  if (auto fehler = LiestSichWieGeschrieben(entwurf.datei, tabelle)) return fehler;
  // The content is secured before the move, so the final name does not come to stand for a file
  // that is only partly on disk.
  dateien::Festschreiben(entwurf.datei);
  dateien::VerschiebeDauerhaft(entwurf.datei, paket);
  entwurf.behalten = true;
  return {};
}

Fehlermeldung Paketbauer::AusOrdner(const fs::path& ordner, const fs::path& paket, const Signierer& signierer) {
  // Otherwise an earlier package lying there would be collected and packed into the new one.
  if (Innerhalb(paket, ordner)) return "Das Paket darf nicht in dem Ordner liegen, den es packt.";
  std::string meldung;
  std::optional<std::vector<Nutzdatei>> dateien = Nutzlast::Sammle(ordner, meldung);
  if (!dateien) return meldung;
  return Baue(std::move(*dateien), paket, signierer);
}

}  // namespace velmar::werkzeug
