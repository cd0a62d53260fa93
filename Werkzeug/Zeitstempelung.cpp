/*
 * Turns a value into a checked time-stamp token. Lokal and Ueber each return a callable that holds
 * its authority or address; per call it draws a fresh nonce, has Anfrage build the request, gets a
 * DER response from Beantworte or over HTTP, and hands response, value and nonce to Token. Both
 * routes thus meet the same checks, and Token needs the same value and nonce that the request was
 * built from. Refusals come back as an empty optional with the reason in `meldung`, while a
 * library failure in building a request or response goes to WirfOpenSsl.
 */
#include "Werkzeug/Zeitstempelung.h"

#include <openssl/objects.h>
#include <openssl/rand.h>
#include <openssl/ts.h>

#include <climits>
#include <memory>

#include "Global.Pakete/Zeitstempel.h"
#include "Plattform/Fehler.h"

namespace velmar::werkzeug {

namespace {

using zertifikate::Freigabe;
using zertifikate::OpenSslFehlertext;
using zertifikate::WirfOpenSsl;

using AnfrageZeiger = std::unique_ptr<TS_REQ, Freigabe<TS_REQ_free>>;
using AntwortZeiger = std::unique_ptr<TS_RESP, Freigabe<TS_RESP_free>>;
using KontextZeiger = std::unique_ptr<TS_RESP_CTX, Freigabe<TS_RESP_CTX_free>>;
using AbdruckZeiger = std::unique_ptr<TS_MSG_IMPRINT, Freigabe<TS_MSG_IMPRINT_free>>;
using AlgorithmusZeiger = std::unique_ptr<X509_ALGOR, Freigabe<X509_ALGOR_free>>;

const unsigned char* Bytes(std::string_view daten) {
  return reinterpret_cast<const unsigned char*>(daten.data());
}

template <typename T, typename Schreiber>
std::string Der(const T* objekt, Schreiber schreibe) {
  // Two passes, as OpenSSL's i2d functions work: with a null target the call only returns the
  // length, then the second call writes into a buffer of exactly that size. It moves the pointer
  // it is given past the written bytes, hence the separate `lauf`. A length that differs between
  // the passes is an error.
  const int laenge = schreibe(objekt, nullptr);
  if (laenge <= 0) WirfOpenSsl("i2d");
  std::string der(static_cast<std::size_t>(laenge), '\0');
  unsigned char* lauf = reinterpret_cast<unsigned char*>(der.data());
  if (schreibe(objekt, &lauf) != laenge) WirfOpenSsl("i2d");
  return der;
}

std::uint64_t Zufallszahl() {
  std::uint64_t zahl = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&zahl), sizeof zahl) != 1) WirfOpenSsl("RAND_bytes");
  return zahl;
}

zertifikate::Asn1IntegerZeiger Ganzzahl(std::uint64_t zahl) {
  zertifikate::Asn1IntegerZeiger ganz(ASN1_INTEGER_new());
  if (!ganz || ASN1_INTEGER_set_uint64(ganz.get(), zahl) != 1) WirfOpenSsl("ASN1_INTEGER_set_uint64");
  return ganz;
}

// Every token of the tool's authority gets a serial of its own.
ASN1_INTEGER* NeueSeriennummer(TS_RESP_CTX*, void*) {
  // OpenSSL calls this from C code, which no C++ exception may cross, so a failure of either
  // helper becomes null, meaning no serial number.
  try {
    // The shift clears the top bit: 0xFFFFFFFFFFFFFFFF becomes 0x7FFFFFFFFFFFFFFF, so the DER
    // integer fits in eight bytes without a leading zero byte. release() hands the number to
    // OpenSSL, which frees it.
    return Ganzzahl(Zufallszahl() >> 1).release();
  } catch (...) {
    return nullptr;
  }
}

// The response of a local authority to the request, as DER.
std::string Beantworte(const zertifikate::Ausweis& stelle, const std::vector<zertifikate::Zertifikat>& kette,
                       std::string_view anfrage, std::string& meldung) {
  KontextZeiger kontext(TS_RESP_CTX_new());
  zertifikate::Asn1ObjektZeiger richtlinie(OBJ_txt2obj(Zeitstempelung::Richtlinie, 1));
  zertifikate::X509Stapel stapel(sk_X509_new_null());
  if (!kontext || !richtlinie || !stapel) WirfOpenSsl("TS_RESP_CTX_new");
  for (const zertifikate::Zertifikat& z : kette) {
    zertifikate::X509Zeiger eigen = zertifikate::Mitbesitz(z.get());
    if (sk_X509_push(stapel.get(), eigen.get()) == 0) WirfOpenSsl("sk_X509_push");
    static_cast<void>(eigen.release());  // the stack owns it now
  }
  // OpenSSL rejects a signer certificate without the time-stamping purpose. That is reported
  // through `meldung` and an empty string instead of being raised; Der never returns an empty
  // string, so the caller can tell the two apart.
  if (TS_RESP_CTX_set_signer_cert(kontext.get(), stelle.zertifikat.get()) != 1 ||
      TS_RESP_CTX_set_signer_key(kontext.get(), stelle.schluessel.get()) != 1) {
    meldung = "Das Zertifikat der Zeitstempelstelle lässt sich nicht zum Stempeln nutzen (" +
              OpenSslFehlertext() +
              "); es braucht die Verwendung Zeitstempel als kritische und einzige erweiterte Verwendung.";
    return {};
  }
  // The context keeps copies or references of its own, so `stapel` and `richtlinie` may be freed
  // on return. SHA-256 is the one imprint digest admitted here and has to match the one Anfrage
  // hashes with.
  if (TS_RESP_CTX_set_certs(kontext.get(), stapel.get()) != 1 ||
      TS_RESP_CTX_set_def_policy(kontext.get(), richtlinie.get()) != 1 ||
      TS_RESP_CTX_set_signer_digest(kontext.get(), EVP_sha256()) != 1 ||
      TS_RESP_CTX_set_ess_cert_id_digest(kontext.get(), EVP_sha256()) != 1 ||
      TS_RESP_CTX_add_md(kontext.get(), EVP_sha256()) != 1)
    WirfOpenSsl("TS_RESP_CTX");
  TS_RESP_CTX_set_serial_cb(kontext.get(), &NeueSeriennummer, nullptr);

  zertifikate::BioZeiger eingabe(BIO_new_mem_buf(anfrage.data(), static_cast<int>(anfrage.size())));
  if (!eingabe) WirfOpenSsl("BIO_new_mem_buf");
  // A request that is turned down still gives a response, whose refusing status Token reports;
  // null means that none could be built.
  AntwortZeiger antwort(TS_RESP_create_response(kontext.get(), eingabe.get()));
  if (!antwort) WirfOpenSsl("TS_RESP_create_response");
  return Der(antwort.get(), [](const TS_RESP* a, unsigned char** z) { return i2d_TS_RESP(a, z); });
}

std::string Adressiert(std::string_view adresse) {
  return "Die Zeitstempelstelle „" + std::string(adresse) + "“";
}

}  // namespace

std::string Zeitstempelung::Anfrage(std::string_view wert, std::uint64_t nonce) {
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  if (EVP_Digest(wert.data(), wert.size(), hash, &laenge, EVP_sha256(), nullptr) != 1)
    WirfOpenSsl("EVP_Digest");

  AnfrageZeiger anfrage(TS_REQ_new());
  AbdruckZeiger abdruck(TS_MSG_IMPRINT_new());
  AlgorithmusZeiger algorithmus(X509_ALGOR_new());
  if (!anfrage || !abdruck || !algorithmus) WirfOpenSsl("TS_REQ_new");
  X509_ALGOR_set_md(algorithmus.get(), EVP_sha256());
  // The setters copy what they receive, so the owners above still free their own objects, and the
  // number from Ganzzahl may end with this condition.
  if (TS_MSG_IMPRINT_set_algo(abdruck.get(), algorithmus.get()) != 1 ||
      TS_MSG_IMPRINT_set_msg(abdruck.get(), hash, static_cast<int>(laenge)) != 1 ||
      TS_REQ_set_version(anfrage.get(), 1) != 1 ||
      TS_REQ_set_msg_imprint(anfrage.get(), abdruck.get()) != 1 ||
      TS_REQ_set_nonce(anfrage.get(), Ganzzahl(nonce).get()) != 1 ||
      TS_REQ_set_cert_req(anfrage.get(), 1) != 1)
    WirfOpenSsl("TS_REQ");
  return Der(anfrage.get(), [](const TS_REQ* a, unsigned char** z) { return i2d_TS_REQ(a, z); });
}

std::optional<std::string> Zeitstempelung::Token(std::string_view antwort, std::string_view wert,
                                                 std::uint64_t nonce, std::string& meldung) {
  // Set in advance for the exits that give no reason of their own: empty or oversized input,
  // undecodable DER, and a granted response without a token or its content.
  meldung = "Die Antwort der Zeitstempelstelle ist unlesbar.";
  if (antwort.empty() || antwort.size() > HoechsteAntwort) return std::nullopt;
  const unsigned char* lauf = Bytes(antwort);
  AntwortZeiger gelesen(d2i_TS_RESP(nullptr, &lauf, static_cast<long>(antwort.size())));
  OpenSslFehlertext();
  if (!gelesen) return std::nullopt;

  const TS_STATUS_INFO* status = TS_RESP_get_status_info(gelesen.get());
  // 0 means granted and 1 granted with modifications, the two statuses that come with a token. A
  // missing status counts as -1 and is reported as a refusal.
  const long stufe = status != nullptr ? ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(status)) : -1;
  if (stufe != 0 && stufe != 1) {
    meldung = "Die Zeitstempelstelle verweigert den Stempel (Status " + std::to_string(stufe) + ").";
    return std::nullopt;
  }
  // Both pointers belong to `gelesen` and must not be freed here.
  PKCS7* token = TS_RESP_get_token(gelesen.get());
  TS_TST_INFO* info = TS_RESP_get_tst_info(gelesen.get());
  if (token == nullptr || info == nullptr) return std::nullopt;
  std::uint64_t erhalten = 0;
  const ASN1_INTEGER* antwortNonce = TS_TST_INFO_get_nonce(info);
  // The nonce ties the response to this one request, so an older token for the same value is
  // refused. A nonce that is missing, negative or wider than 64 bits fails before the comparison.
  if (antwortNonce == nullptr || ASN1_INTEGER_get_uint64(&erhalten, antwortNonce) != 1 || erhalten != nonce) {
    OpenSslFehlertext();
    meldung = "Die Zeitstempelstelle antwortet nicht auf diese Anfrage (die Nonce stimmt nicht).";
    return std::nullopt;
  }

  // Only the token is kept, without the status around it, and the bytes checked below are the very
  // ones returned.
  std::string der = Der(token, [](const PKCS7* t, unsigned char** z) { return i2d_PKCS7(t, z); });
  std::optional<pakete::Zeitstempeltoken> fakten;
  std::string fehler;
  if (!pakete::Zeitstempel::PruefeToken(der, wert, fakten, fehler)) {
    meldung = "Die Zeitstempelstelle liefert ein Token, das der Starter nicht annähme: " + fehler;
    return std::nullopt;
  }
  meldung.clear();
  return der;
}

Zeitstempelung::Stempel Zeitstempelung::Lokal(zertifikate::Ausweis stelle,
                                              std::vector<zertifikate::Zertifikat> kette) {
  // A missing certificate or key is raised here, at setup; the checks inside the callable run at
  // each stamp and report through `meldung`.
  if (!stelle.zertifikat || !stelle.schluessel) WirfArgument("stelle");
  return [stelle = std::move(stelle), kette = std::move(kette)](
             std::string_view wert, std::string& meldung) -> std::optional<std::string> {
    if (!pakete::Zeitstempel::FuerZeitstempel(stelle.zertifikat.get())) {
      meldung = "Das Zertifikat der Zeitstempelstelle ist nicht für Zeitstempel bestimmt.";
      return std::nullopt;
    }
    if (X509_check_private_key(stelle.zertifikat.get(), stelle.schluessel.get()) != 1) {
      OpenSslFehlertext();
      meldung = "Der Schlüssel der Zeitstempelstelle passt nicht zu ihrem Zertifikat.";
      return std::nullopt;
    }
    const std::uint64_t nonce = Zufallszahl() >> 1;
    const std::string antwort = Beantworte(stelle, kette, Anfrage(wert, nonce), meldung);
    if (antwort.empty()) return std::nullopt;
    // The tool's own response takes the same path as a foreign one, so its status, nonce and token
    // are checked too.
    return Token(antwort, wert, nonce, meldung);
  };
}

Zeitstempelung::Stempel Zeitstempelung::Ueber(std::string adresse, HttpEinstellungen einstellungen) {
  // The 30 seconds apply only when the caller set no limit, whereas the size cap replaces whatever
  // the caller asked for and matches the bound in Token.
  if (!einstellungen.zeitlimit) einstellungen.zeitlimit = std::chrono::seconds(30);
  einstellungen.hoechstens = HoechsteAntwort;
  return [adresse = std::move(adresse), einstellungen = std::move(einstellungen)](
             std::string_view wert, std::string& meldung) -> std::optional<std::string> {
    const std::uint64_t nonce = Zufallszahl() >> 1;
    // Each call works on a copy, because the captured settings are const here and the body with
    // its nonce belongs to one request.
    HttpEinstellungen anfrage = einstellungen;
    anfrage.postDaten = Anfrage(wert, nonce);
    anfrage.postArt = "application/timestamp-query";
    std::string antwort;
    const HttpAntwort ergebnis = HttpKlient::Hole(
        adresse,
        [&antwort](const char* daten, std::size_t anzahl) { return antwort.append(daten, anzahl), true; }, {},
        anfrage);
    switch (ergebnis.fehler) {
      case HttpFehler::Keiner:
        // `antwort` may hold part of a body or an error page, so it is read only after a transfer
        // without error and with a successful status.
        if (ergebnis.Erfolg()) return Token(antwort, wert, nonce, meldung);
        meldung =
            Adressiert(adresse) + " antwortet mit dem HTTP-Status " + std::to_string(ergebnis.status) + ".";
        return std::nullopt;
      case HttpFehler::Zeitueberschreitung:
        meldung = Adressiert(adresse) + " antwortet nicht rechtzeitig.";
        return std::nullopt;
      case HttpFehler::ZuGross:
        meldung = Adressiert(adresse) + " schickt eine zu grosse Antwort.";
        return std::nullopt;
      case HttpFehler::Abgelehnt:
        meldung = "Die Adresse „" + adresse + "“ der Zeitstempelstelle ist keine http- oder https-Adresse.";
        return std::nullopt;
      default:
        meldung = Adressiert(adresse) + " ist nicht erreichbar: " + ergebnis.beschreibung;
        return std::nullopt;
    }
  };
}

}  // namespace velmar::werkzeug
