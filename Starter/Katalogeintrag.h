// One product of the built-in catalog.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Anmeldung/Dateityp.h"

namespace velmar::starter {

using aktualisierung::Dateityp;

struct Katalogeintrag {
  std::string Produkt;        // product id: folder, lock, logs, switches and links
  std::string Anzeigename;    // messages, shortcuts, uninstall entry, window titles
  std::string Hauptprogramm;  // main program of every version, without extension
  std::string Quelle;         // default update source (absolute URL)
  std::vector<std::string> Pflicht;  // programs every version must contain ("/" separated, no suffix)
  std::optional<std::string> Installer;  // file name (without extension) of the installer copy
  std::string Kennung;        // reverse-domain identifier of the product
  std::optional<std::vector<Dateityp>> Dateitypen;
  std::optional<std::vector<std::string>> Schemata;  // URL schemes that open the product

  friend bool operator==(const Katalogeintrag&, const Katalogeintrag&) = default;
};

}  // namespace velmar::starter
