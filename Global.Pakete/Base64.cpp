/*
 * Converts between bytes and Base64 text. Both directions rest on one alphabet: writing indexes
 * it, reading uses a 256-entry table derived from it at compile time. Each collects 24 bits in one
 * integer and hands them out as three bytes or four characters.
 */
#include "Global.Pakete/Base64.h"

#include <array>
#include <cstdint>

namespace velmar::pakete {

namespace {

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::int8_t Leer = -1;     // ignored
constexpr std::int8_t Fuellung = -2; // "="
constexpr std::int8_t Fremd = -3;    // invalid anywhere

// Everything is set to Fremd first, because a zero left from initialisation would read as the
// letter "A".
constexpr std::array<std::int8_t, 256> Werte = [] {
  std::array<std::int8_t, 256> werte{};
  werte.fill(Fremd);
  for (std::size_t i = 0; i < Alphabet.size(); ++i) werte[static_cast<unsigned char>(Alphabet[i])] = static_cast<std::int8_t>(i);
  for (unsigned char c : {' ', '\t', '\r', '\n'}) werte[c] = Leer;
  werte['='] = Fuellung;
  return werte;
}();

}  // namespace

std::optional<std::string> Base64::Lies(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t gruppe = 0;  // the sextets of the current group of four
  int zeichen = 0;           // characters in the current group
  int fuellung = 0;          // "=" seen; only "=" and white space may follow the first
  for (unsigned char c : text) {
    const std::int8_t wert = Werte[c];
    if (wert == Leer) continue;
    if (wert == Fremd) return std::nullopt;
    if (wert == Fuellung) {
      // "=" stands only in the last two places of the last group.
      if (zeichen < 2) return std::nullopt;
      ++fuellung;
    } else {
      if (fuellung > 0) return std::nullopt;
      // The first character lands at bit 18, the fourth at bit 0. "TWE=" gives 19, 22 and 4, so
      // the group is 0x4D6100; with one "=" only 0x4D and 0x61 are written, "Ma".
      gruppe |= static_cast<std::uint32_t>(wert) << (6 * (3 - zeichen));
    }
    if (++zeichen < 4) continue;
    bytes += static_cast<char>(gruppe >> 16);
    if (fuellung < 2) bytes += static_cast<char>((gruppe >> 8) & 0xFF);
    if (fuellung < 1) bytes += static_cast<char>(gruppe & 0xFF);
    gruppe = 0;
    zeichen = 0;
    if (fuellung > 0) fuellung = 3;  // the text is complete: no further group may begin
  }
  // A group cut short is refused: "TWE" without its "=" ends with three characters.
  if (zeichen != 0) return std::nullopt;
  return bytes;
}

std::string Base64::Schreibe(std::string_view bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Going through unsigned char keeps a byte from 0x80 up from being sign-extended over its
    // neighbours' bits.
    std::uint32_t gruppe = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) text += Alphabet[(gruppe >> s) & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero bits. A lone "M" (0x4D) gives 19 and 16, written "TQ==".
    std::uint32_t gruppe = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) gruppe |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    text += Alphabet[(gruppe >> 18) & 0x3F];
    text += Alphabet[(gruppe >> 12) & 0x3F];
    text += rest == 2 ? Alphabet[(gruppe >> 6) & 0x3F] : '=';
    text += '=';
  }
  return text;
}

}  // namespace velmar::pakete
