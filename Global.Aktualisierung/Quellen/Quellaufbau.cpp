#include "Global.Aktualisierung/Quellen/Quellaufbau.h"

#include <boost/json.hpp>

#include <algorithm>

#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"
#include "Global.Paketvertrag/Fassungsnummer.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Json.h"

namespace velmar::aktualisierung {

namespace bj = boost::json;

namespace {

// The value of a property named exactly so; nullptr when it is missing or null.
const bj::value* Eigenschaft(const bj::object& objekt, std::string_view name) {
  const bj::value* wert = objekt.if_contains(name);
  return wert != nullptr && !wert->is_null() ? wert : nullptr;
}

// A text property; false when it holds anything but a string.
bool LiesText(const bj::object& objekt, std::string_view name, std::optional<std::string>& ziel) {
  const bj::value* wert = Eigenschaft(objekt, name);
  if (wert == nullptr) return true;
  if (!wert->is_string()) return false;
  ziel = std::string(wert->get_string());
  return true;
}

bool LiesFlag(const bj::object& objekt, std::string_view name, bool& ziel) {
  const bj::value* wert = Eigenschaft(objekt, name);
  if (wert == nullptr) return true;
  if (!wert->is_bool()) return false;
  ziel = wert->get_bool();
  return true;
}

bool IstHexziffer(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string KleinHex(std::string hex) {
  for (char& c : hex)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return hex;
}

}  // namespace

std::string Quellaufbau::Angaben(std::string_view fassung, std::string_view rid) {
  return "fassungen/" + std::string(fassung) + "/" + std::string(rid) + ".json";
}

std::optional<std::string> Quellaufbau::LiesZiel(std::string_view text) {
  const json::Dokument dokument = json::LiesStreng(text);
  if (!dokument.wert || !dokument.wert->is_object()) return std::nullopt;
  std::optional<std::string> fassung;
  if (!LiesText(dokument.wert->get_object(), "fassung", fassung) || !Fassungsnummer::Gueltig(fassung))
    return std::nullopt;
  return fassung;
}

std::optional<FassungsAuftrag> Quellaufbau::LiesAuftrag(std::string_view fassung, std::string_view text) {
  const json::Dokument dokument = json::LiesStreng(text);
  if (!dokument.wert || !dokument.wert->is_object()) return std::nullopt;
  const bj::object& objekt = dokument.wert->get_object();

  std::optional<std::string> datei, sha256, signatur;
  bool einzeldateien = false;
  if (!LiesText(objekt, "datei", datei) || !LiesText(objekt, "sha256", sha256) ||
      !LiesText(objekt, "signatur", signatur) || !LiesFlag(objekt, "einzeldateien", einzeldateien))
    return std::nullopt;

  // The package lies in the version folder itself.
  if (!datei || datei->find('/') != std::string::npos || !Fassungsmanifest::PfadSicher(*datei))
    return std::nullopt;
  if (!sha256 || sha256->size() != 64 || !std::all_of(sha256->begin(), sha256->end(), IstHexziffer))
    return std::nullopt;

  // Every address handed to HolenAsync must pass Relativ; a name that is safe on
  // its own can still make the whole address too long. Such an order is no order,
  // rather than a download that fails later.
  std::string url = "fassungen/" + std::string(fassung) + "/" + *datei;
  if (!Relativ(url)) return std::nullopt;

  return FassungsAuftrag{
      .Fassung = std::string(fassung),
      .Sha256 = KleinHex(std::move(*sha256)),
      .Signatur = signatur.value_or(""),
      .Url = std::move(url),
      .Einzeldateien = einzeldateien,
  };
}

bool Quellaufbau::Relativ(std::string_view text) noexcept {
  return Fassungsmanifest::PfadSicher(text) && text.find("://") == std::string_view::npos;
}

Zielantwort Quellaufbau::FrageZiel(const std::string& rid, const Holer& hole) {
  try {
    const Abruf ziel = hole(std::string(Ziel));
    if (ziel.Ergebnis == Abruf::Art::Unerreichbar) return {std::nullopt, false, ziel.Ursache};
    if (ziel.Ergebnis == Abruf::Art::Fehlt) return {std::nullopt, ziel.QuelleAntwortet, ziel.Ursache};

    const std::optional<std::string> fassung = LiesZiel(dateien::OhneBom(ziel.Text));
    if (!fassung) return {std::nullopt, true};

    const Abruf angaben = hole(Angaben(*fassung, rid));
    if (angaben.Ergebnis == Abruf::Art::Unerreichbar) return {std::nullopt, false, angaben.Ursache};
    if (angaben.Ergebnis == Abruf::Art::Fehlt) return {std::nullopt, true};
    return {LiesAuftrag(*fassung, dateien::OhneBom(angaben.Text)), true};
  } catch (const Fehler& fehler) {
    if (!fehler.IstEinAusgabeOderZugriff()) throw;
    return {std::nullopt, false, fehler.what()};
  }
}

}  // namespace velmar::aktualisierung
