/*
 * Turns a product's file types and URL schemes into two texts: a MIME list ended by semicolons and
 * an XML package. Both are built purely in memory. Values entering the XML go through the escaping
 * helper, whereas the list takes them unchanged.
 */
#include "Global.Aktualisierung/Anmeldung/Dateizuordnungen.h"

namespace velmar::aktualisierung {

std::string Dateizuordnungen::MimeTypen(const std::vector<Dateityp>& dateitypen,
                                        const std::optional<std::vector<std::string>>& schemata) {
  std::string liste;
  for (const auto& typ : dateitypen) liste += typ.Mime + ";";
  if (schemata)
    for (const auto& schema : *schemata) liste += "x-scheme-handler/" + schema + ";";
  return liste;
}

std::string Dateizuordnungen::MimeXml(const std::vector<Dateityp>& dateitypen) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const auto& typ : dateitypen) {
    xml += "  <mime-type type=\"" + XmlText(typ.Mime) + "\">\n";
    xml += "    <comment>" + XmlText(typ.Beschreibung) + "</comment>\n";
    // The std::string wrapper is needed because the conditional yields a plain char pointer, which
    // cannot be added to a literal.
    xml += std::string("    <sub-class-of type=\"") + (typ.Xml ? "application/xml" : "text/plain") + "\"/>\n";
    xml += "    <glob pattern=\"*." + XmlText(typ.Endung) + "\"/>\n";
    xml += "  </mime-type>\n";
  }
  xml += "</mime-info>\n";
  return xml;
}

std::string Dateizuordnungen::XmlText(std::string_view text) {
  std::string ergebnis;
  ergebnis.reserve(text.size());
  // One pass over the input, so an ampersand written here is not escaped again: "a<&" becomes
  // "a&lt;&amp;". Bytes of multi-byte UTF-8 characters match no case and pass unchanged.
  for (char zeichen : text) {
    switch (zeichen) {
      case '&': ergebnis += "&amp;"; break;
      case '<': ergebnis += "&lt;"; break;
      case '>': ergebnis += "&gt;"; break;
      case '"': ergebnis += "&quot;"; break;
      case '\'': ergebnis += "&apos;"; break;
      default: ergebnis += zeichen;
    }
  }
  return ergebnis;
}

}  // namespace velmar::aktualisierung
