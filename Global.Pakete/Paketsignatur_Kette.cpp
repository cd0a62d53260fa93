// Chain validation with OpenSSL's RFC 5280 path validation.
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <iterator>
#include <new>

#include "Global.Pakete/Paketsignatur.h"
#include "Global.Pakete/Sperrlisten.h"
#include "Global.Pakete/Zertifikatsteile.h"
#include "Global.Zertifikate/Zeitumrechnung.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Fehler.h"

namespace velmar::pakete {

namespace {

using namespace zertifikate;

// OpenSSL's verification errors and the chain status each one stands for. Codes
// not listed are reported under OpenSSL's own number.
struct Statusname {
  int code;
  const char* status;
};
constexpr Statusname Statusnamen[] = {
    {X509_V_OK, "NoError"},
    {X509_V_ERR_CERT_NOT_YET_VALID, "NotTimeValid"},
    {X509_V_ERR_CERT_HAS_EXPIRED, "NotTimeValid"},
    {X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD, "NotTimeValid"},
    {X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD, "NotTimeValid"},
    {X509_V_ERR_CERT_REVOKED, "Revoked"},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT, "PartialChain"},
    {X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, "PartialChain"},
    {X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE, "PartialChain"},
    {X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, "UntrustedRoot"},
    {X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, "UntrustedRoot"},
    {X509_V_ERR_CERT_UNTRUSTED, "UntrustedRoot"},
    {X509_V_ERR_CERT_CHAIN_TOO_LONG, "PartialChain"},
    {X509_V_ERR_CERT_REJECTED, "ExplicitDistrust"},
    {X509_V_ERR_CERT_SIGNATURE_FAILURE, "NotSignatureValid"},
    {X509_V_ERR_UNABLE_TO_DECRYPT_CERT_SIGNATURE, "NotSignatureValid"},
    {X509_V_ERR_UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY, "NotSignatureValid"},
    {X509_V_ERR_INVALID_CA, "InvalidBasicConstraints"},
    {X509_V_ERR_PATH_LENGTH_EXCEEDED, "InvalidBasicConstraints"},
    {X509_V_ERR_PROXY_PATH_LENGTH_EXCEEDED, "InvalidBasicConstraints"},
    {X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION, "HasNotSupportedCriticalExtension"},
    {X509_V_ERR_CA_KEY_TOO_SMALL, "HasWeakSignature"},
    {X509_V_ERR_EE_KEY_TOO_SMALL, "HasWeakSignature"},
    {X509_V_ERR_CA_MD_TOO_WEAK, "HasWeakSignature"},
    {X509_V_ERR_KEYUSAGE_NO_CERTSIGN, "NotValidForUsage"},
    {X509_V_ERR_KEYUSAGE_NO_DIGITAL_SIGNATURE, "NotValidForUsage"},
    {X509_V_ERR_INVALID_PURPOSE, "NotValidForUsage"},
    {X509_V_ERR_INVALID_EXTENSION, "InvalidExtension"},
    {X509_V_ERR_INVALID_NON_CA, "InvalidBasicConstraints"},
    {X509_V_ERR_INVALID_POLICY_EXTENSION, "InvalidPolicyConstraints"},
    {X509_V_ERR_NO_EXPLICIT_POLICY, "NoIssuanceChainPolicy"},
    {X509_V_ERR_PERMITTED_VIOLATION, "HasNotPermittedNameConstraint"},
    {X509_V_ERR_EXCLUDED_VIOLATION, "HasExcludedNameConstraint"},
    {X509_V_ERR_SUBTREE_MINMAX, "HasNotSupportedNameConstraint"},
    {X509_V_ERR_UNSUPPORTED_CONSTRAINT_TYPE, "HasNotSupportedNameConstraint"},
    {X509_V_ERR_UNSUPPORTED_CONSTRAINT_SYNTAX, "HasNotSupportedNameConstraint"},
    {X509_V_ERR_UNSUPPORTED_NAME_SYNTAX, "HasNotSupportedNameConstraint"},
    {X509_V_ERR_UNSPECIFIED, "InvalidExtension"},
    {X509_V_ERR_UNABLE_TO_GET_CRL, "RevocationStatusUnknown"},
    {X509_V_ERR_UNABLE_TO_GET_CRL_ISSUER, "RevocationStatusUnknown"},
};

std::string StatusVon(int code) {
  for (const auto& eintrag : Statusnamen) {
    if (eintrag.code == code) return eintrag.status;
  }
  return "OpenSSL-Fehler " + std::to_string(code);
}

// One status as the engine reported it, at the depth of its certificate
// (0 = the end certificate).
struct Befund {
  int code;
  int tiefe;
};

struct Protokoll {
  std::vector<Befund> befunde;
  bool ausgefallen = false;  // the record itself could not be kept
};

// Records every problem and lets the engine go on, so that the whole status
// list and the chain it could build are seen.
int Verzeichne(int ok, X509_STORE_CTX* kontext) {
  if (ok == 1) return 1;
  auto* protokoll = static_cast<Protokoll*>(X509_STORE_CTX_get_app_data(kontext));
  try {
    protokoll->befunde.push_back(
        {X509_STORE_CTX_get_error(kontext), X509_STORE_CTX_get_error_depth(kontext)});
  } catch (const std::bad_alloc&) {
    protokoll->ausgefallen = true;
    return 0;
  }
  return 1;
}

// Reported order, the end certificate's statuses first and the root's last.
std::vector<std::string> Statusliste(std::vector<Befund> befunde) {
  std::stable_sort(befunde.begin(), befunde.end(),
                   [](const Befund& a, const Befund& b) { return a.tiefe < b.tiefe; });
  std::vector<std::string> liste;
  for (const auto& befund : befunde) liste.push_back(StatusVon(befund.code));
  return liste;
}

std::string Datum(const Zeitpunkt& zeit) { return zeit.ZuIso().substr(0, 10); }

std::string NichtVertraut(std::string_view wer) {
  return std::string(wer) + " endet nicht bei einer vertrauten Wurzel.";
}

// The engine set up for one end certificate: only the trust set's roots as
// anchors (an intermediate among them anchors too), the extras as untrusted
// helpers, the given time, the strength rules of security level 2, no
// revocation lists, no lookups. Every problem is recorded and the engine goes
// on, so that the whole status list and the chain it could build are seen.
class Pfadpruefung {
 public:
  Pfadpruefung(const Zertifikat& ende, const std::vector<Zertifikat>& weitere, const Vertrauen& vertrauen,
               const Zeitpunkt& zeit)
      : store_(X509_STORE_new()), hilfen_(sk_X509_new_null()), kontext_(X509_STORE_CTX_new()) {
    if (!store_ || !hilfen_ || !kontext_) throw std::bad_alloc();
    for (const auto& wurzel : vertrauen.Wurzeln()) {
      if (X509_STORE_add_cert(store_.get(), wurzel.get()) != 1) OpenSslFehlertext();  // a duplicate root is fine
    }
    for (const auto& zertifikat : weitere) {
      X509Zeiger eigener = Mitbesitz(zertifikat.get());
      if (sk_X509_push(hilfen_.get(), eigener.get()) == 0) throw std::bad_alloc();
      eigener.release();
    }
    if (X509_STORE_CTX_init(kontext_.get(), store_.get(), ende.get(), hilfen_.get()) != 1)
      WirfOpenSsl("X509_STORE_CTX_init");
    X509_VERIFY_PARAM* vorgaben = X509_STORE_CTX_get0_param(kontext_.get());
    X509_VERIFY_PARAM_set_time(vorgaben, static_cast<time_t>(UnixSekunden(zeit)));
    X509_VERIFY_PARAM_set_auth_level(vorgaben, 2);
    X509_VERIFY_PARAM_set_flags(vorgaben, X509_V_FLAG_PARTIAL_CHAIN);
    X509_VERIFY_PARAM_clear_flags(vorgaben, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    X509_STORE_CTX_set_app_data(kontext_.get(), &protokoll_);
    X509_STORE_CTX_set_verify_cb(kontext_.get(), Verzeichne);
  }
  Pfadpruefung(const Pfadpruefung&) = delete;
  Pfadpruefung& operator=(const Pfadpruefung&) = delete;

  // Builds the chain; only its statuses and elements count. The statuses in
  // reported order.
  std::vector<std::string> Baue() {
    const int ergebnis = X509_verify_cert(kontext_.get());
    if (protokoll_.ausgefallen) throw std::bad_alloc();
    if (ergebnis <= 0 && protokoll_.befunde.empty())
      protokoll_.befunde.push_back({X509_STORE_CTX_get_error(kontext_.get()), 0});
    OpenSslFehlertext();
    return Statusliste(protokoll_.befunde);
  }

  // The chain as built, from the end certificate upward; nullptr when none.
  STACK_OF(X509)* Kette() const { return X509_STORE_CTX_get0_chain(kontext_.get()); }

 private:
  StoreZeiger store_;
  X509Stapel hilfen_;
  StoreKontextZeiger kontext_;
  Protokoll protokoll_;
};

// The statuses in order: the first that means a refusal decides (its message);
// a revocation status the engine could not know marks `unbekannt`.
Fehlermeldung Ablehnung(const std::vector<std::string>& statusliste, std::string_view wer, const Zeitpunkt& zeit,
                        bool& unbekannt) {
  for (const std::string& status : statusliste) {
    if (status == "NoError") continue;
    if (status == "RevocationStatusUnknown" || status == "OfflineRevocation") {
      unbekannt = true;
    } else if (status == "NotTimeValid") {
      return std::string(wer) + ": ein Zertifikat war am " + Datum(zeit) + " nicht gültig.";
    } else if (status == "Revoked") {
      return std::string(wer) + ": ein Zertifikat ist gesperrt.";
    } else if (status == "UntrustedRoot" || status == "PartialChain") {
      return NichtVertraut(wer);
    } else {
      return std::string(wer) + " ist ungültig (" + status + ").";
    }
  }
  return {};
}

// The chain ends at one of the roots, byte for byte.
bool EndetBeiWurzel(STACK_OF(X509)* kette, const Vertrauen& vertrauen) {
  const int laenge = kette ? sk_X509_num(kette) : 0;
  if (laenge == 0) return false;
  const std::string letztes = Zertifikatsbauer::Der(*sk_X509_value(kette, laenge - 1));
  return std::any_of(vertrauen.Wurzeln().begin(), vertrauen.Wurzeln().end(),
                     [&](const Zertifikat& wurzel) { return Zertifikatsbauer::Der(wurzel) == letztes; });
}

// Revocation from the end certificate upward; the root is not looked up. True
// when a certificate is revoked; a list that could not be had marks `unbekannt`.
bool Gesperrt(STACK_OF(X509)* kette, const Vertrauen& vertrauen, Sperrlisten& sperrlisten, bool& unbekannt) {
  const int laenge = sk_X509_num(kette);
  for (int i = 0; i + 1 < laenge; ++i) {
    switch (sperrlisten.Pruefe(sk_X509_value(kette, i), sk_X509_value(kette, i + 1), vertrauen.Zeitlimit())) {
      case Sperrstand::Gesperrt:
        return true;
      case Sperrstand::Unbekannt:
        unbekannt = true;
        break;
      case Sperrstand::Gut:
        break;
    }
  }
  return false;
}

}  // namespace

Paketsignatur::Kettenergebnis Paketsignatur::Kette(const Zertifikat& ende,
                                                   const std::vector<Zertifikat>& weitere,
                                                   const Vertrauen& vertrauen, const Zeitpunkt& zeit,
                                                   std::string_view wer) {
  return Kette(ende, weitere, vertrauen, zeit, wer, Sperrlisten::Gemeinsam());
}

Paketsignatur::Kettenergebnis Paketsignatur::Kette(const Zertifikat& ende,
                                                   const std::vector<Zertifikat>& weitere,
                                                   const Vertrauen& vertrauen, const Zeitpunkt& zeit,
                                                   std::string_view wer, Sperrlisten& sperrlisten) {
  if (!ende) WirfArgument("ende");
  if (std::any_of(weitere.begin(), weitere.end(), [](const Zertifikat& z) { return !z; }))
    WirfArgument("weitere");
  const auto abgelehnt = [](std::string meldung) { return Kettenergebnis{std::move(meldung), false}; };

  Pfadpruefung pruefung(ende, weitere, vertrauen, zeit);
  bool unbekannt = false;
  if (Fehlermeldung meldung = Ablehnung(pruefung.Baue(), wer, zeit, unbekannt))
    return abgelehnt(std::move(meldung).Text());
  if (!EndetBeiWurzel(pruefung.Kette(), vertrauen)) return abgelehnt(NichtVertraut(wer));
  if (Gesperrt(pruefung.Kette(), vertrauen, sperrlisten, unbekannt))
    return abgelehnt(std::string(wer) + ": ein Zertifikat ist gesperrt.");
  return {Fehlermeldung(), unbekannt};
}

bool Paketsignatur::HatVerwendung(const Zertifikat& zertifikat, std::string_view oid) {
  if (!zertifikat) WirfArgument("zertifikat");
  return Zertifikatsteile::HatVerwendung(*zertifikat, oid);
}

}  // namespace velmar::pakete
