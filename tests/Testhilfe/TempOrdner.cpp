#include "Testhilfe/TempOrdner.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace velmar::test {

// A new name claimed by creating it: create_directory reports false for an
// existing one, so two tests never share a folder. Only the owner may enter it.
TempOrdner::TempOrdner() {
  const std::filesystem::path oben = std::filesystem::temp_directory_path();
  std::random_device zufall;
  constexpr char zeichen[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int versuch = 0; versuch < 100; ++versuch) {
    std::string name = "velmar-test-";
    for (int i = 0; i < 8; ++i) name += zeichen[zufall() % (sizeof zeichen - 1)];
    if (std::filesystem::create_directory(oben / name)) {
      wurzel_ = pfad_ = oben / name;
      std::filesystem::permissions(pfad_, std::filesystem::perms::owner_all);
      return;
    }
  }
  throw std::runtime_error("no temporary folder under " + oben.string());
}

TempOrdner::TempOrdner(std::string_view unterordner) : TempOrdner() {
  pfad_ = wurzel_ / dateien::Pfad(unterordner);
  std::filesystem::create_directory(pfad_);
}

TempOrdner::~TempOrdner() { EntferneAlles(wurzel_); }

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
