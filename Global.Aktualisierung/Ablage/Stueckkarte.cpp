#include "Global.Aktualisierung/Ablage/Stueckkarte.h"

namespace velmar::aktualisierung {

namespace {

// The longest line of a piece: two numbers of at most 20 digits, a hash, two blanks, LF.
constexpr std::uint64_t Zeilenlaenge = 20 + 1 + 20 + 1 + 64 + 1;

// Takes a decimal number without leading zeros off the front of the text.
std::optional<std::uint64_t> NimmZahl(std::string_view& text) {
  std::size_t stellen = 0;
  std::uint64_t wert = 0;
  while (stellen < text.size() && text[stellen] >= '0' && text[stellen] <= '9') {
    const auto ziffer = static_cast<std::uint64_t>(text[stellen] - '0');
    if (wert > (UINT64_MAX - ziffer) / 10) return std::nullopt;
    wert = wert * 10 + ziffer;
    ++stellen;
  }
  if (stellen == 0 || (stellen > 1 && text[0] == '0')) return std::nullopt;
  text.remove_prefix(stellen);
  return wert;
}

bool NimmZeichen(std::string_view& text, char zeichen) {
  if (text.empty() || text.front() != zeichen) return false;
  text.remove_prefix(1);
  return true;
}

std::optional<std::string> NimmSha(std::string_view& text) {
  if (text.size() < 64) return std::nullopt;
  for (const char c : text.substr(0, 64)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  std::string sha(text.substr(0, 64));
  text.remove_prefix(64);
  return sha;
}

}  // namespace

std::string Stueckkarte::Adresse(std::string_view sha256) {
  return "dateien/" + std::string(sha256) + std::string(Endung);
}

std::uint64_t Stueckkarte::Hoechstens(std::uint64_t groesse) noexcept {
  return Kopf.size() + 1 + Zeilenlaenge + (groesse / Stueckelung::Mindest + 1) * Zeilenlaenge;
}

std::optional<Stueckkarte> Stueckkarte::Lies(std::string_view text, std::uint64_t groesse, std::string_view sha256) {
  if (text.size() > Hoechstens(groesse) || !text.starts_with(Kopf)) return std::nullopt;
  text.remove_prefix(Kopf.size());
  Stueckkarte karte;
  {
    if (!NimmZeichen(text, '\n')) return std::nullopt;
    const std::optional<std::uint64_t> g = NimmZahl(text);
    if (!g || *g != groesse || !NimmZeichen(text, ' ')) return std::nullopt;
    std::optional<std::string> sha = NimmSha(text);
    if (!sha || *sha != sha256 || !NimmZeichen(text, '\n')) return std::nullopt;
    karte.Groesse = *g;
    karte.Sha256 = std::move(*sha);
  }
  std::uint64_t bis = 0;
  while (!text.empty()) {
    // Only the last piece may be short; a piece after a short one is an error.
    if (!karte.Stuecke.empty() && karte.Stuecke.back().Laenge < Stueckelung::Mindest) return std::nullopt;
    const std::optional<std::uint64_t> anfang = NimmZahl(text);
    if (!anfang || *anfang != bis || !NimmZeichen(text, ' ')) return std::nullopt;
    const std::optional<std::uint64_t> laenge = NimmZahl(text);
    if (!laenge || *laenge == 0 || *laenge > Stueckelung::Hoechst || *laenge > groesse - bis ||
        !NimmZeichen(text, ' '))
      return std::nullopt;
    std::optional<std::string> sha = NimmSha(text);
    if (!sha || !NimmZeichen(text, '\n')) return std::nullopt;
    karte.Stuecke.push_back({*anfang, *laenge, std::move(*sha)});
    bis += *laenge;
  }
  if (bis != groesse) return std::nullopt;
  return karte;
}

std::string Stueckkarte::ZuText() const {
  std::string text;
  text.reserve(Kopf.size() + (Stuecke.size() + 2) * 90);
  text += Kopf;
  text += '\n' + std::to_string(Groesse) + ' ' + Sha256 + '\n';
  for (const Stueck& s : Stuecke) text += std::to_string(s.Anfang) + ' ' + std::to_string(s.Laenge) + ' ' + s.Sha256 + '\n';
  return text;
}

}  // namespace velmar::aktualisierung
