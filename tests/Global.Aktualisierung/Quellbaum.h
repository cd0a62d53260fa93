// A source tree laid out as a publisher lays it out, for the tests of both kinds
// of source: "ziel.json", the order file of one version and identifier, its package.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>

#include "Global.Paketvertrag/FassungsAuftrag.h"
#include "Global.Aktualisierung/Quellen/IQuelle.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::aktualisierung {

// Readable failure messages.
inline void PrintTo(const Zielantwort& antwort, std::ostream* aus) {
  *aus << (antwort.Erreicht ? "erreicht, " : "nicht erreicht, ");
  if (!antwort.Auftrag) {
    *aus << "kein Auftrag";
    return;
  }
  const FassungsAuftrag& a = *antwort.Auftrag;
  *aus << "{" << a.Fassung << ", " << a.Sha256 << ", " << a.Signatur << ", " << a.Url << ", " << a.Einzeldateien << "}";
}

}  // namespace velmar::aktualisierung

namespace velmar::aktualisierung::test {

inline const std::string Sha = std::string(63, 'a') + "B";

// The order the tree below yields for `fassung`.
inline FassungsAuftrag Auftrag(const std::string& fassung) {
  return {fassung, std::string(63, 'a') + "b", "sig", "fassungen/" + fassung + "/paket.zip", true};
}

inline void LegeQuelleAn(const std::filesystem::path& wurzel, const std::string& fassung, const std::string& rid,
                         const std::string& paket = "PK-Inhalt") {
  velmar::test::Schreibe(wurzel / "ziel.json", "\xEF\xBB\xBF{\"fassung\": \"" + fassung + "\"}");
  velmar::test::Schreibe(wurzel / "fassungen" / fassung / (rid + ".json"),
                         R"({"datei": "paket.zip", "sha256": ")" + Sha +
                             R"(", "signatur": "sig", "einzeldateien": true})");
  velmar::test::Schreibe(wurzel / "fassungen" / fassung / "paket.zip", paket);
}

// Valid JSON, padded with blanks to more than the bound for the source's small files.
inline std::string UeberGross(const std::string& json) { return json + std::string(1024 * 1024, ' '); }

}  // namespace velmar::aktualisierung::test
