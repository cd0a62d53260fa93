/*
 * Tests texts byte by byte against fixed ASCII ranges, so no locale and no byte of a multi-byte
 * character can make one pass, and joins this machine's own identifier from its system part and
 * processor kind.
 */
#include "Global.Aktualisierung/Namen.h"

#include <algorithm>

#include "Plattform/System.h"

namespace velmar::aktualisierung {

namespace {
bool KleinOderZiffer(char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool KleineHexziffer(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
}  // namespace

bool Rid::Bekannt(std::string_view rid) noexcept {
  return std::find(Bekannte.begin(), Bekannte.end(), rid) != Bekannte.end();
}

std::string Rid::Eigene() {
  return std::string(system::Systemteil()) + (system::IstArm64() ? "-arm64" : "-x64");
}

// Exact validators in place of regular expressions: linear, no time limit needed.
bool IstProduktname(std::string_view text) noexcept {
  // The empty test must stay first: front() and begin() + 1 need at least one character. "a-"
  // passes, "-a" does not.
  if (text.empty() || text.size() > 64 || !KleinOderZiffer(text.front())) return false;
  return std::all_of(text.begin() + 1, text.end(), [](char c) { return KleinOderZiffer(c) || c == '-'; });
}

bool IstSha256(std::string_view text) noexcept {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), KleineHexziffer);
}

}  // namespace velmar::aktualisierung
