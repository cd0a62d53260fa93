#include "Starter/Quellwahl.h"

#include <limits>
#include <string>

#include "Global.Aktualisierung/Ablage/Fassungsbau.h"
#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"
#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Plattform/Text.h"

namespace velmar::starter {

namespace {

namespace fs = std::filesystem;
using aktualisierung::HttpsQuelle;

constexpr std::string_view Quelldatei = "quelle.txt";

// "name://…" with a scheme name of two characters or more (a single letter is a
// Windows drive): an address, whatever the scheme, never a folder name.
bool HatSchema(std::string_view text) {
  const std::size_t ende = text.find("://");
  if (ende == std::string_view::npos || ende < 2) return false;
  const auto buchstabe = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!buchstabe(text[0])) return false;
  for (const char c : text.substr(1, ende - 1)) {
    if (!buchstabe(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// The certificate authorities of HTTPS sources: the system's, or those of the file
// that SSL_CERT_FILE names, as every OpenSSL program reads it (libcurl itself keeps
// to the bundle it was built with).
std::optional<aktualisierung::HttpsTransport> Transport() {
  const auto datei = system::Umgebung("SSL_CERT_FILE");
  if (!datei || datei->empty()) return std::nullopt;
  return aktualisierung::HttpsTransport{.Zertifikate = dateien::Pfad(*datei)};
}

}  // namespace

std::unique_ptr<aktualisierung::IQuelle> Quellwahl::Quelle(const Katalogeintrag& eintrag) const {
  const fs::path datei = ablage_.ProduktOrt(eintrag.Produkt) / Quelldatei;
  const auto https = [this](std::string_view adresse) {
    return std::make_unique<HttpsQuelle>(adresse, Transport(), umgebung_.Quellfristen);
  };
  if (!dateien::IstDatei(datei)) return https(eintrag.Quelle);
  const std::string gemerkt(text::Trimme(dateien::LiesText(datei)));
  // An emptied file names no folder (it would be the working folder): no remembered source.
  if (gemerkt.empty()) return https(eintrag.Quelle);
  if (HttpsQuelle::IstWebadresse(gemerkt)) return https(gemerkt);
  return std::make_unique<aktualisierung::OrdnerQuelle>(dateien::Pfad(gemerkt), umgebung_.Quellfristen);
}

void Quellwahl::MerkeQuelle(std::string_view produkt, std::string_view quelle) const {
  std::string gemerkt;
  if (HttpsQuelle::IstWebadresse(quelle)) {
    // Checked before anything is written: a remembered address that the source
    // refuses would lock every later command of the product out, its start included.
    HttpsQuelle::PruefeAdresse(quelle);
    gemerkt = quelle;
  } else if (HatSchema(quelle)) {
    throw Fehler(Fehlerart::Argument, "Die Quelle „" + std::string(quelle) +
                                          "“ ist weder eine https-Adresse (http nur lokal) noch ein Ordner.");
  } else {
    gemerkt = dateien::Utf8(dateien::Absolut(dateien::Pfad(quelle)));
  }
  const fs::path ort = ablage_.ProduktOrt(produkt);
  dateien::ErstelleOrdner(ort);
  dateien::ErsetzeAtomar(ort / Quelldatei, gemerkt);
}

std::int64_t Quellwahl::Gesamtgroesse(const fs::path& paket) const {
  const aktualisierung::Manifestergebnis gelesen = aktualisierung::Fassungsbau::LiesManifest(paket);
  if (!gelesen.Manifest) return 0;
  const auto dateienFuerRid = gelesen.Manifest->DateienFuer(umgebung_.Rid);
  if (!dateienFuerRid) return 0;
  // The sizes come from a package that is not verified yet.
  constexpr std::int64_t Groesste = std::numeric_limits<std::int64_t>::max();
  std::int64_t summe = 0;
  for (const aktualisierung::ManifestDatei& datei : *dateienFuerRid) {
    if (datei.Groesse > Groesste - summe) return Groesste;
    summe += datei.Groesse;
  }
  return summe;
}

}  // namespace velmar::starter
