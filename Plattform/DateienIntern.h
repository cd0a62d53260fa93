// The inner steps of the file layer (Plattform/Dateien.h) that its tests reach on
// their own, because the system cannot be made to take those paths. For the file
// layer's own code and the tests only (scripts/grenzen lets nothing else include it).
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

namespace velmar::dateien::intern {

namespace fs = std::filesystem;

// Where a write to `ziel` goes: `ziel` itself, or for a symbolic link the file at
// the end of its chain of links (which need not exist yet). A chain that loops or
// is longer than 40 links raises.
fs::path Schreibziel(const fs::path& ziel);
// True when `innen` is `ordner` or lies below it, judged on the lexically normal paths.
bool LiegtIn(const fs::path& innen, const fs::path& ordner);
// What VerschiebeOhneErsetzen does where the system cannot rename without
// replacing: link and unlink for a file, an exclusive mkdir of the target for a
// folder. Open to the tests, which cannot make the kernel refuse.
bool VerschiebeOhneErsetzenErsatzweise(const fs::path& von, const fs::path& nach);
// BaumFestschreiben file by file: the files on every core, then every folder.
void FestschreibenJedeDatei(const fs::path& ordner, std::stop_token abbruch);
// What HaengeAn writes in its one write: `beiNeuerDatei` in front when the file is empty.
std::string Anhang(bool dateiLeer, std::string_view inhalt, std::string_view beiNeuerDatei);

}  // namespace velmar::dateien::intern
