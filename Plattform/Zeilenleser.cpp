/*
 * Collects bytes in offen_ across calls of Nimm, so a line may arrive in any number of chunks, and
 * hands finished lines to the receiver through Gib.
 */
#include "Plattform/Zeilenleser.h"

#include "Plattform/Text.h"

namespace velmar::system {

void Zeilenleser::Nimm(std::string_view bytes) {
  for (;;) {
    const auto ende = bytes.find('\n');
    offen_.append(bytes.substr(0, ende));
    while (offen_.size() > grenze_) {
      // Cut before a character that would be split: back over up to three continuation bytes.
      std::size_t schnitt = grenze_;
      // With a bound of 4, "abc€" has 6 bytes and offen_[4] lies inside the "€", so the cut moves
      // to 3 and "abc" goes out first.
      for (int i = 0; i < 3 && schnitt > 1 && (static_cast<unsigned char>(offen_[schnitt]) & 0xC0) == 0x80; ++i)
        --schnitt;
      Gib(offen_.substr(0, schnitt));
      offen_.erase(0, schnitt);
    }
    if (ende == std::string_view::npos) return;
    bytes.remove_prefix(ende + 1);
    if (!offen_.empty() && offen_.back() == '\r') offen_.pop_back();
    Gib(std::move(offen_));
    offen_.clear();
  }
}

void Zeilenleser::Ende() {
  if (offen_.empty()) return;
  Gib(std::move(offen_));
  offen_.clear();
}

void Zeilenleser::Gib(std::string zeile) {
  if (!empfang_) return;
  if (!text::GueltigesUtf8(zeile)) zeile = text::AusUtf16(text::ZuUtf16(zeile));
  empfang_(std::move(zeile));
}

}  // namespace velmar::system
