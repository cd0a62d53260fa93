#include "Global.Aktualisierung/Ablage/Teilauswahl.h"

#include <boost/json.hpp>

#include <unordered_set>

#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"
#include "Plattform/Json.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace {

Teilauswahlergebnis Fehlschlag(std::string meldung) { return {std::nullopt, std::move(meldung)}; }

// How a refused element appears in its message: a text as it stands, null as
// nothing, anything else as its JSON.
std::string Anzeige(const boost::json::value& element) {
  if (element.is_string()) return std::string(element.get_string());
  if (element.is_null()) return {};
  return json::Kompakt(element);
}

}  // namespace

const Teilauswahl& Teilauswahl::Leer() {
  static const Teilauswahl leer({});
  return leer;
}

Teilauswahlergebnis Teilauswahl::Lies(std::optional<std::string_view> text) {
  const json::Dokument dokument = json::LiesStreng(text.value_or(std::string_view{}));
  if (!dokument.wert) return Fehlschlag("Teilauswahl ist kein gültiges JSON: " + dokument.fehler);
  if (!dokument.wert->is_object()) return Fehlschlag("Teilauswahl ist kein Objekt.");

  // The one property of the file, matched exactly: "Ohne" is some other tool's property.
  const boost::json::object& objekt = dokument.wert->get_object();
  const auto ohne = objekt.find("ohne");
  if (ohne == objekt.end() || ohne->value().is_null()) return {Teilauswahl({}), {}};
  if (!ohne->value().is_array()) return Fehlschlag("„ohne“ ist keine Liste.");
  const boost::json::array& liste = ohne->value().get_array();
  if (liste.size() > HoechstensEintraege) return Fehlschlag("Teilauswahl hat mehr als 512 Einträge.");

  std::vector<std::string> eintraege;
  std::unordered_set<std::string_view, text::OhneFallHash, text::OhneFallGleich> gesehen;
  for (const boost::json::value& element : liste) {
    if (!element.is_string() || !Fassungsmanifest::PfadSicher(element.get_string()))
      return Fehlschlag("Unsicherer Eintrag „" + Anzeige(element) + "“ in der Teilauswahl.");
    // The views point into the document, which lives until the end of this function.
    const std::string_view eintrag = element.get_string();
    if (gesehen.insert(eintrag).second) eintraege.emplace_back(eintrag);
  }
  return {Teilauswahl(std::move(eintraege)), {}};
}

bool Teilauswahl::Ausgeschlossen(std::string_view pfad) const {
  for (const std::string& eintrag : ohne_) {
    if (text::GleichOhneFall(pfad, eintrag)) return true;
    // Inside the folder the entry names: the part before some "/" equals the entry. Equal
    // ignoring case means equal in UTF-16 length, so this is the entry's length in p.
    for (std::size_t schnitt = pfad.find('/'); schnitt != std::string_view::npos;
         schnitt = pfad.find('/', schnitt + 1)) {
      if (text::GleichOhneFall(pfad.substr(0, schnitt), eintrag)) return true;
    }
  }
  return false;
}

}  // namespace velmar::aktualisierung
