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

}  // namespace velmar::test
