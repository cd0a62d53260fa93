// The publisher's short name from the signing certificate.
#include <openssl/crypto.h>
#include <openssl/objects.h>

#include <memory>

#include "Global.Pakete/Paketsignatur.h"
#include "Plattform/Fehler.h"
#include "Plattform/Text.h"

namespace velmar::pakete {

namespace {

struct OpenSslSpeicher {
  void operator()(unsigned char* p) const noexcept { OPENSSL_free(p); }
};

// The text of an attribute value as UTF-8; nothing when it does not convert.
std::optional<std::string> AlsText(const ASN1_STRING* wert) {
  unsigned char* utf8 = nullptr;
  int laenge = ASN1_STRING_to_UTF8(&utf8, wert);
  if (laenge < 0) return std::nullopt;
  std::unique_ptr<unsigned char, OpenSslSpeicher> besitz(utf8);
  return std::string(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(laenge));
}

}  // namespace

std::optional<std::string> Paketsignatur::Herausgeber(const Zertifikat& zertifikat) {
  if (!zertifikat) WirfArgument("zertifikat");
  const X509_NAME* name = X509_get_subject_name(zertifikat.get());
  // Names are displayed from the last one in the encoding to the first; the
  // attributes of one name are neighbours that share its set number.
  int ende = X509_NAME_entry_count(name);
  while (ende > 0) {
    const int satz = X509_NAME_ENTRY_set(X509_NAME_get_entry(name, ende - 1));
    int anfang = ende - 1;
    while (anfang > 0 && X509_NAME_ENTRY_set(X509_NAME_get_entry(name, anfang - 1)) == satz) --anfang;
    if (ende - anfang == 1) {
      const X509_NAME_ENTRY* attribut = X509_NAME_get_entry(name, anfang);
      if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(attribut)) == NID_organizationName) {
        std::optional<std::string> text = AlsText(X509_NAME_ENTRY_get_data(attribut));
        return text ? Normalisiere(*text) : std::nullopt;
      }
    }
    ende = anfang;
  }
  return std::nullopt;
}

std::optional<std::string> Paketsignatur::Normalisiere(std::string_view text) {
  if (text::IstNurLeerraum(text)) return std::nullopt;
  std::string kurz;
  for (char16_t zeichen : text::ZuUtf16(text::Klein(text))) {
    if ((zeichen >= u'a' && zeichen <= u'z') || (zeichen >= u'0' && zeichen <= u'9')) {
      kurz += static_cast<char>(zeichen);
    } else if (zeichen == u'ä') {
      kurz += "ae";
    } else if (zeichen == u'ö') {
      kurz += "oe";
    } else if (zeichen == u'ü') {
      kurz += "ue";
    } else if (zeichen == u'ß') {
      kurz += "ss";
    } else if (zeichen == u' ' || zeichen == u'-' || zeichen == u'.' || zeichen == u'_') {
      if (!kurz.empty() && !kurz.ends_with('-')) kurz += '-';
    }
  }
  while (kurz.ends_with('-')) kurz.pop_back();
  if (kurz.empty()) return std::nullopt;
  return kurz;
}

}  // namespace velmar::pakete
