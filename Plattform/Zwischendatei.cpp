/*
 * Carries new content from a temporary name to its target and sweeps up what ended processes left
 * behind. The constructor only picks the name; the caller writes to it, and then either
 * Veroeffentliche renames it or the caller reports its own rename through Veroeffentlicht. One
 * flag decides whether the destructor deletes the temporary. Name builds the form that Schreiber
 * parses, so the two must change together.
 */
#include "Plattform/Zwischendatei.h"

#include <charconv>
#include <random>
#include <string>
#include <utility>

#include "Plattform/Dateien.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Plattform/Text.h"

namespace velmar::dateien {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Mitte = ".neu-";

}  // namespace

Zwischendatei::Zwischendatei(fs::path ziel) : ziel_(std::move(ziel)), pfad_(Name(ziel_)) {}

Zwischendatei::~Zwischendatei() {
  if (!veroeffentlicht_) TryEntferneBaum(pfad_);
}

void Zwischendatei::Veroeffentliche() {
  // The content must be on the disk before the rename, or a power loss could leave the target's
  // name on incomplete data.
  Festschreiben(pfad_);
  try {
    VerschiebeDauerhaft(pfad_, ziel_);
  } catch (...) {
    // Renamed, and only the flush after it failed: the new file is the target's now.
    if (!Vorhanden(pfad_, Verweise::Selbst)) veroeffentlicht_ = true;
    throw;
  }
  Veroeffentlicht();
}

void Zwischendatei::Veroeffentlicht() noexcept {
  veroeffentlicht_ = true;
  RaeumeAuf(ziel_);
}

fs::path Zwischendatei::Name(const fs::path& ziel) {
  thread_local std::mt19937 zufall{std::random_device{}()};
  std::string name = Utf8(ziel.filename());
  name += Mitte;
  name += std::to_string(system::Prozessnummer());
  name += '-';
  const auto zahl = static_cast<unsigned>(zufall());
  // Highest digit first and zeros kept, so the length is fixed: 0x12 gives 00000012.
  for (int i = 7; i >= 0; --i) name += text::HexZiffer((zahl >> (4 * i)) & 0xF);
  return ziel.parent_path() / dateien::Pfad(name);
}

std::optional<long> Zwischendatei::Schreiber(std::string_view name, std::string_view ziel) noexcept {
  // Without a target the last marker counts: "a.neu-b.neu-12-0000abcd" gives 12.
  const std::size_t mitte = ziel.empty() ? name.rfind(Mitte) : ziel.size();
  // The prefix test must come before substr, which throws when the position lies beyond the name's
  // end.
  if (mitte == std::string_view::npos || mitte == 0 || !name.starts_with(ziel) ||
      !name.substr(mitte).starts_with(Mitte))
    return std::nullopt;
  const std::string_view rest = name.substr(mitte + Mitte.size());
  long pid = 0;
  const auto [ende, fehler] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (fehler != std::errc() || ende == rest.data() || ende == rest.data() + rest.size() || *ende != '-')
    return std::nullopt;
  return pid;
}

namespace {

void RaeumeIn(const fs::path& ordner, std::string_view ziel) noexcept {
  try {
    for (const Ordnereintrag& eintrag : ListeOrdner(ordner)) {
      // This process's own temporaries are spared, since another object here may still be writing
      // one.
      const auto pid = eintrag.ordner ? std::nullopt : Zwischendatei::Schreiber(eintrag.name, ziel);
      // A writer that still runs is in the middle of its own replacement.
      if (pid && *pid != system::Prozessnummer() && !system::ProzessLebt(*pid)) TryEntferneBaum(eintrag.pfad);
    }
  } catch (...) {
    // What is left goes at the next replacement.
  }
}

}  // namespace

void Zwischendatei::RaeumeAuf(const fs::path& ziel) noexcept {
  const std::string name = Utf8(ziel.filename());
  if (!name.empty()) RaeumeIn(ziel.has_parent_path() ? ziel.parent_path() : fs::path("."), name);
}

void Zwischendatei::RaeumeOrdnerAuf(const fs::path& ordner) noexcept { RaeumeIn(ordner, {}); }

}  // namespace velmar::dateien
