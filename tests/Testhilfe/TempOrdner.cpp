#include "Testhilfe/TempOrdner.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace velmar::test {

TempOrdner::TempOrdner() {
  std::string muster = (std::filesystem::temp_directory_path() / "velmar-test-XXXXXX").string();
  if (mkdtemp(muster.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  pfad_ = muster;
}

TempOrdner::~TempOrdner() {
  std::error_code fehler;
  std::filesystem::remove_all(pfad_, fehler);
}

void Schreibe(const std::filesystem::path& datei, std::string_view inhalt) {
  if (datei.has_parent_path()) std::filesystem::create_directories(datei.parent_path());
  std::ofstream aus(datei, std::ios::binary | std::ios::trunc);
  aus.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
  if (!aus) throw std::runtime_error("cannot write " + datei.string());
}

void SchreibeGanz(const std::filesystem::path& datei, std::string_view inhalt) {
  std::filesystem::path teil = datei;
  teil += ".teil";
  Schreibe(teil, inhalt);
  std::filesystem::rename(teil, datei);
}

std::string Lies(const std::filesystem::path& datei) {
  std::ifstream ein(datei, std::ios::binary);
  if (!ein) throw std::runtime_error("cannot read " + datei.string());
  // In large blocks: character by character, an unoptimised build with sanitizers
  // spends minutes on a launcher binary of tens of megabytes.
  std::string inhalt;
  std::vector<char> block(1 << 20);
  while (ein.read(block.data(), static_cast<std::streamsize>(block.size())) || ein.gcount() > 0)
    inhalt.append(block.data(), static_cast<std::size_t>(ein.gcount()));
  if (ein.bad()) throw std::runtime_error("cannot read " + datei.string());
  return inhalt;
}

}  // namespace velmar::test
