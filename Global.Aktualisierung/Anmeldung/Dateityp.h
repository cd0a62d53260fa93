// One file type a product registers with the desktop.
#pragma once

#include <string>

namespace velmar::aktualisierung {

struct Dateityp {
  std::string Endung;        // extension without the dot
  std::string Beschreibung;  // display name of the type
  std::string Mime;          // MIME type of the Linux registration
  std::string Uti;           // macOS uniform type identifier; carried, not read
  bool Xml = false;          // on Linux a subclass of "application/xml", else of "text/plain"
  bool Eigen = false;        // the product's own format; carried, not read

  friend bool operator==(const Dateityp&, const Dateityp&) = default;
};

}  // namespace velmar::aktualisierung
