#include "Global.Paketvertrag/Namen.h"

#include <algorithm>

#include "Plattform/System.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace {

bool KleineHexziffer(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Windows takes these names, whatever follows the first dot, as a device in every folder.
bool IstGeraetename(std::string_view name) {
  name = name.substr(0, std::min(name.find('.'), name.size()));
  while (name.ends_with(' ')) name.remove_suffix(1);
  for (std::string_view geraet : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (text::GleichOhneAsciiFall(name, geraet)) return true;
  if (name.size() < 4) return false;
  const std::string_view stamm = name.substr(0, 3);
  if (!text::GleichOhneAsciiFall(stamm, "COM") && !text::GleichOhneAsciiFall(stamm, "LPT")) return false;
  const std::string_view nummer = name.substr(3);
  return (nummer.size() == 1 && nummer[0] >= '1' && nummer[0] <= '9') || nummer == "\u00b9" || nummer == "\u00b2" ||
         nummer == "\u00b3";
}

bool WindowsTauglich(std::string_view name) {
  if (name.ends_with('.') || name.ends_with(' ')) return false;
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"|?*\\").find(c) != std::string_view::npos)
      return false;
  return !IstGeraetename(name);
}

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

Fehlermeldung WindowsNamensfehler(std::string_view pfad) {
  constexpr std::size_t Gezeigt = 60;
  for (std::size_t anfang = 0; anfang <= pfad.size();) {
    const std::size_t ende = std::min(pfad.find('/', anfang), pfad.size());
    const std::string_view name = pfad.substr(anfang, ende - anfang);
    // An empty name (a folder entry's trailing "/") is the other rules' business.
    if (!name.empty() && !WindowsTauglich(name))
      return "„" + text::Gekuerzt(name, Gezeigt) + "“ ist unter Windows kein gültiger Name.";
    anfang = ende + 1;
  }
  return {};
}

}  // namespace velmar::aktualisierung
