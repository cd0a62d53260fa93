// ZIP archives made by an independent tool (python3's zipfile), so that the
// reader under test meets archives it did not write itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmar::test {

struct Zipeintrag {
  std::string name;          // UTF-8, stored as it is ("a/" with no content is a folder entry)
  std::string inhalt;        // the member's bytes
  std::uint64_t nullen = 0;  // further zero bytes after `inhalt`, streamed (for large members)
  bool gepackt = true;       // deflate, else stored
};

// Writes the archive with the members in this order (central-directory order).
void BaueZip(const std::filesystem::path& ziel, const std::vector<Zipeintrag>& eintraege);

// Writes an archive of empty members with these UTF-8 names (flagged so) through
// libzip, which runs in the test's own process on every system, also where no host
// tools are at hand (Windows itself).
void BaueZipOhneWirt(const std::filesystem::path& ziel, const std::vector<std::string>& namen);

// Bytes a forger lays around a genuine archive. Whatever comes before it moves
// its members along with their offsets (the archive is written again after the
// bytes), so that a reader that finds an archive from its end reads every member
// as it was. The bytes of their own are a gzip-compressed tar or a second archive
// holding one file "studio" that says "boese".
enum class Umrahmung {
  TarGzDavor,      // a gzip-compressed tar, then the archive: a tar to whoever looks at the first bytes
  ZufallDavor,     // random bytes, then the archive
  DatenDanach,     // the archive, then random bytes
  ZipImKommentar,  // the archive, its end record's comment a second archive
};
void Umrahme(const std::filesystem::path& zip, const std::filesystem::path& ziel, Umrahmung art);

}  // namespace velmar::test
