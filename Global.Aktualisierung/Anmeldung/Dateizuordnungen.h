// The texts that tell a Linux desktop which file types and URL schemes a product
// opens: the MIME type list of its desktop entry and its shared MIME-info package.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Aktualisierung/Anmeldung/Dateityp.h"

namespace velmar::aktualisierung {

struct Dateizuordnungen {
  // Each file type's MIME type, then "x-scheme-handler/{schema}" for each scheme,
  // every one followed by ";" (the form of a desktop entry's "MimeType=").
  static std::string MimeTypen(const std::vector<Dateityp>& dateitypen,
                               const std::optional<std::vector<std::string>>& schemata);

  // The shared MIME-info package declaring each file type with its description,
  // its parent type ("application/xml" for XML formats, else "text/plain") and
  // its "*.{endung}" pattern. Lines end with a line feed.
  static std::string MimeXml(const std::vector<Dateityp>& dateitypen);

  // & < > " ' as the five predefined XML entities, for element text and attribute values.
  static std::string XmlText(std::string_view text);
};

}  // namespace velmar::aktualisierung
