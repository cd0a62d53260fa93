// The version order: which version a source offers and how to fetch it.
#pragma once

#include <string>

namespace velmar::aktualisierung {

struct FassungsAuftrag {
  std::string Fassung;        // the target version from "ziel.json"
  std::string Sha256;         // SHA-256 of the package, lower case
  std::string Signatur;       // carried unchanged, empty when absent
  std::string Url;            // "fassungen/{fassung}/{datei}", relative to the source
  bool Einzeldateien = false; // file-by-file mode

  friend bool operator==(const FassungsAuftrag&, const FassungsAuftrag&) = default;
};

}  // namespace velmar::aktualisierung
