#include "Global.Paketvertrag/Namen.h"

#include <algorithm>

#include "Plattform/System.h"

namespace velmar::aktualisierung {

namespace {
bool KleineHexziffer(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
}  // namespace

bool Rid::Bekannt(std::string_view rid) noexcept {
  return std::find(Bekannte.begin(), Bekannte.end(), rid) != Bekannte.end();
}

std::string Rid::Eigene() {
  return std::string(system::Systemteil()) + (system::IstArm64() ? "-arm64" : "-x64");
}

// An exact validator in place of a regular expression: linear, no time limit needed.
bool IstSha256(std::string_view text) noexcept {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), KleineHexziffer);
}

}  // namespace velmar::aktualisierung
