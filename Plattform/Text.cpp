#include "Plattform/Text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "Plattform/Falltabelle.h"
#include "Plattform/Fehler.h"

namespace velmar::text {
namespace {

constexpr char32_t kErsatz = 0xFFFD;

bool IstFolgebyte(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// Decodes the code point at s[i] and moves i behind it. A byte that does not start
// a well-formed sequence (stray continuation, overlong form, surrogate, beyond
// U+10FFFF, cut off) gives U+FFFD and moves on by that one byte only. Every byte
// that is not a continuation byte therefore starts a code point, whatever came
// before it; the comparisons below rely on that.
char32_t Naechstes(std::string_view s, std::size_t& i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t laenge = 0;
  unsigned char unten = 0x80, oben = 0xBF;  // range of the second byte
  char32_t wert = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    laenge = 2;
    wert = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    laenge = 3;
    wert = b0 & 0x0F;
    if (b0 == 0xE0) unten = 0xA0;
    if (b0 == 0xED) oben = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    laenge = 4;
    wert = b0 & 0x07;
    if (b0 == 0xF0) unten = 0x90;
    if (b0 == 0xF4) oben = 0x8F;
  } else {
    ++i;
    return kErsatz;
  }
  if (s.size() - i < laenge) {
    ++i;
    return kErsatz;
  }
  const auto b1 = static_cast<unsigned char>(s[i + 1]);
  if (b1 < unten || b1 > oben) {
    ++i;
    return kErsatz;
  }
  wert = (wert << 6) | (b1 & 0x3F);
  for (std::size_t k = 2; k < laenge; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (!IstFolgebyte(b)) {
      ++i;
      return kErsatz;
    }
    wert = (wert << 6) | (b & 0x3F);
  }
  i += laenge;
  return wert;
}

// A key whose order is the order of the code point's UTF-16 code units: U+E000 to
// U+FFFF come after the surrogate pairs of U+10000 and above. Decoded text holds no
// lone surrogates, so one code point is never a unit prefix of another.
constexpr std::uint32_t Utf16Rang(char32_t c) noexcept {
  return (c >= 0xE000 && c <= 0xFFFF) ? c + 0x200000 : c;
}

// The invariant simple upper-case mapping of one UTF-16 code unit. A character
// above U+FFFF is two surrogate units, which map to themselves.
char32_t Gross1(char32_t c) noexcept {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  if (c > 0xFFFF) return c;
  const auto* tabelle = std::begin(falltabelle::EinfachGross);
  const auto* ende = std::end(falltabelle::EinfachGross);
  const auto* treffer = std::lower_bound(tabelle, ende, c, [](const falltabelle::Einfach& e, char32_t z) {
    return e.zeichen < z;
  });
  return treffer != ende && treffer->zeichen == c ? treffer->gross : c;
}

unsigned char AsciiGross(unsigned char b) noexcept { return (b >= 'a' && b <= 'z') ? b - 0x20 : b; }

// Eight bytes at a time for the ASCII runs that make up most paths and names.
// Byte k of the text is byte k (bits 8k..8k+7) of the word on every machine.
constexpr std::uint64_t kHoheBits = 0x8080808080808080ULL;

std::uint64_t Lade8(const char* p) noexcept {
  unsigned char b[8];
  std::memcpy(b, p, 8);
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t w;
    std::memcpy(&w, b, 8);
    return w;
  } else {
    std::uint64_t w = 0;
    for (int k = 7; k >= 0; --k) w = (w << 8) | b[k];
    return w;
  }
}

// Upper case of a word of eight ASCII bytes: subtract 0x20 from every byte in a..z.
std::uint64_t AsciiGross8(std::uint64_t w) noexcept {
  const std::uint64_t abA = (w + 0x1F1F1F1F1F1F1F1FULL) & kHoheBits;    // byte >= 'a'
  const std::uint64_t nachZ = (w + 0x0505050505050505ULL) & kHoheBits;  // byte > 'z'
  return w - ((abA & ~nachZ) >> 2);
}

// The two mappings the orders are built from: one code point, and eight ASCII bytes.
struct Ordinal {
  static char32_t Zeichen(char32_t c) noexcept { return c; }
  static std::uint64_t Wort(std::uint64_t w) noexcept { return w; }
};
struct OhneFall {
  static char32_t Zeichen(char32_t c) noexcept { return Gross1(c); }
  static std::uint64_t Wort(std::uint64_t w) noexcept { return AsciiGross8(w); }
};

// The first position from which both texts, equal before `unterschied`, must be
// decoded to compare code points: the start of the code point holding that byte.
std::size_t GemeinsamerAnfang(std::string_view a, std::size_t unterschied) noexcept {
  const std::size_t grenze = unterschied >= 3 ? unterschied - 3 : 0;
  for (std::size_t p = unterschied; p > grenze; --p)
    if (!IstFolgebyte(static_cast<unsigned char>(a[p - 1]))) return p - 1;
  return unterschied;
}

void HaengeAn(std::u16string& ziel, char32_t c) {
  if (c <= 0xFFFF) {
    ziel.push_back(static_cast<char16_t>(c));
  } else {
    c -= 0x10000;
    ziel.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    ziel.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

void HaengeAn(std::string& ziel, char32_t c) {
  if (c < 0x80) {
    ziel.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    ziel.push_back(static_cast<char>(0xC0 | (c >> 6)));
    ziel.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    ziel.push_back(static_cast<char>(0xE0 | (c >> 12)));
    ziel.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    ziel.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    ziel.push_back(static_cast<char>(0xF0 | (c >> 18)));
    ziel.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    ziel.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    ziel.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool NurAscii(std::string_view s) noexcept {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Order of two texts from positions i and j on, by the UTF-16 code units of their
// code points after the mapping; blocks of ASCII skip the decoding.
template <typename Abbild>
int VergleicheAb(std::string_view a, std::string_view b, std::size_t i, std::size_t j) noexcept {
  while (i < a.size() && j < b.size()) {
    if (a.size() - i >= 8 && b.size() - j >= 8) {
      const std::uint64_t wa = Lade8(a.data() + i), wb = Lade8(b.data() + j);
      if (((wa | wb) & kHoheBits) == 0) {
        const std::uint64_t ma = Abbild::Wort(wa), mb = Abbild::Wort(wb);
        if (ma != mb) {
          const int stelle = std::countr_zero(ma ^ mb) / 8 * 8;
          return ((ma >> stelle) & 0xFF) < ((mb >> stelle) & 0xFF) ? -1 : 1;
        }
        i += 8;
        j += 8;
        continue;
      }
    }
    const std::uint32_t x = Utf16Rang(Abbild::Zeichen(Naechstes(a, i)));
    const std::uint32_t y = Utf16Rang(Abbild::Zeichen(Naechstes(b, j)));
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  return j < b.size() ? -1 : 0;
}

// The hash of the sequence of mapped code points, fed one at a time or eight ASCII
// ones at once. Runs of ASCII are packed into words whatever their bytes were
// before the mapping ("ı" becomes "I"), so equal sequences always give equal words.
class OhneFallMischer {
 public:
  bool Leer() const noexcept { return anzahl_ == 0; }
  void Acht(std::uint64_t wort) noexcept { Mische(wort); }
  void Eins(char32_t c) noexcept {
    if (c < 0x80) {
      wort_ |= std::uint64_t{c} << (8 * anzahl_);
      if (++anzahl_ == 8) {
        Mische(wort_);
        wort_ = 0;
        anzahl_ = 0;
      }
      return;
    }
    Rest();
    Mische(0xFF00000000000000ULL | c);  // no word of ASCII bytes looks like this
  }
  std::uint64_t Ende() noexcept {
    Rest();
    std::uint64_t h = h_;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h;
  }

 private:
  void Rest() noexcept {
    if (anzahl_ == 0) return;
    Mische(wort_ | (std::uint64_t{0x80} | anzahl_) << 56);  // a short run, marked with its length
    wort_ = 0;
    anzahl_ = 0;
  }
  void Mische(std::uint64_t w) noexcept {
    h_ = (h_ ^ w) * 0x9E3779B97F4A7C15ULL;
    h_ ^= h_ >> 29;
  }

  std::uint64_t h_ = 0xcbf29ce484222325ULL;
  std::uint64_t wort_ = 0;
  unsigned anzahl_ = 0;
};

enum class Fall { Klein, Gross };

template <std::size_t N>
bool InBereichen(const falltabelle::Bereich (&bereiche)[N], char32_t c) noexcept {
  const auto* treffer = std::upper_bound(std::begin(bereiche), std::end(bereiche), c,
                                         [](char32_t z, const falltabelle::Bereich& b) { return z < b.von; });
  return treffer != std::begin(bereiche) && c <= std::prev(treffer)->bis;
}

// The code point at s[i] (a lone surrogate stands for itself); i moves behind it.
char32_t NaechsterPunkt(std::u16string_view s, std::size_t& i) noexcept {
  const char32_t c = s[i++];
  if (c >= 0xD800 && c <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
    return 0x10000 + ((c - 0xD800) << 10) + (s[i++] - 0xDC00);
  return c;
}

char32_t VorherigerPunkt(std::u16string_view s, std::size_t& i) noexcept {
  const char32_t c = s[--i];
  if (c >= 0xDC00 && c <= 0xDFFF && i > 0 && s[i - 1] >= 0xD800 && s[i - 1] <= 0xDBFF)
    return 0x10000 + ((s[--i] - 0xD800) << 10) + (c - 0xDC00);
  return c;
}

// Whether the nearest character in one direction that is not case-ignorable is cased.
template <typename Schritt>
bool FallbehaftetDaneben(std::u16string_view s, std::size_t i, bool vorwaerts, Schritt schritt) noexcept {
  while (vorwaerts ? i < s.size() : i > 0) {
    const char32_t c = schritt(s, i);
    if (InBereichen(falltabelle::Fallneutral, c)) continue;
    return InBereichen(falltabelle::Fallbehaftet, c);
  }
  return false;
}

// Capital sigma at the end of a word becomes the final small sigma: a cased letter
// before it, and none after it (case-ignorable characters skipped on both sides).
bool IstEndSigma(std::u16string_view s, std::size_t anfang, std::size_t ende) noexcept {
  return FallbehaftetDaneben(s, anfang, false, VorherigerPunkt) && !FallbehaftetDaneben(s, ende, true, NaechsterPunkt);
}

// The full invariant mapping of one code point; nothing when it maps to itself.
const falltabelle::Vollabbildung* Voll(Fall fall, char32_t c) noexcept {
  const auto suche = [c](const auto& tabelle) -> const falltabelle::Vollabbildung* {
    const auto* treffer = std::lower_bound(std::begin(tabelle), std::end(tabelle), c,
                                           [](const falltabelle::Vollabbildung& e, char32_t z) { return e.zeichen < z; });
    return treffer != std::end(tabelle) && treffer->zeichen == c ? treffer : nullptr;
  };
  return fall == Fall::Klein ? suche(falltabelle::VollKlein) : suche(falltabelle::VollGross);
}

std::string Abgebildet(std::string_view s, Fall fall) {
  if (NurAscii(s)) {
    std::string ergebnis(s);
    for (char& c : ergebnis) {
      if (fall == Fall::Klein && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
      if (fall == Fall::Gross && c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    }
    return ergebnis;
  }
  const std::u16string quelle = ZuUtf16(s);
  std::u16string ziel;
  ziel.reserve(quelle.size() + 16);
  for (std::size_t i = 0; i < quelle.size();) {
    const std::size_t anfang = i;
    const char32_t c = NaechsterPunkt(quelle, i);
    if (fall == Fall::Klein && c == 0x03A3 && IstEndSigma(quelle, anfang, i)) {
      ziel.push_back(u'\u03C2');
      continue;
    }
    if (const falltabelle::Vollabbildung* abbild = Voll(fall, c)) {
      ziel.append(abbild->einheiten, abbild->laenge);
    } else {
      ziel.append(quelle, anfang, i - anfang);
    }
  }
  return AusUtf16(ziel);
}

}  // namespace

char32_t NaechstesZeichen(std::string_view s, std::size_t& i) noexcept { return Naechstes(s, i); }

bool GueltigesUtf8(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t vorher = i;
    if (Naechstes(s, i) == kErsatz && i - vorher == 1) return false;
  }
  return true;
}

std::u16string ZuUtf16(std::string_view utf8) {
  std::u16string ergebnis;
  ergebnis.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) HaengeAn(ergebnis, Naechstes(utf8, i));
  return ergebnis;
}

std::string AusUtf16(std::u16string_view utf16) {
  std::string ergebnis;
  ergebnis.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kErsatz;  // a lone surrogate has no UTF-8 form
    }
    HaengeAn(ergebnis, c);
  }
  return ergebnis;
}

std::size_t Utf16Laenge(std::string_view s) noexcept {
  std::size_t laenge = 0, i = 0;
  while (i < s.size()) {
    if (s.size() - i >= 8 && (Lade8(s.data() + i) & kHoheBits) == 0) {
      i += 8;
      laenge += 8;
    } else if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      ++laenge;
    } else {
      laenge += Naechstes(s, i) > 0xFFFF ? 2 : 1;
    }
  }
  return laenge;
}

int VergleicheOrdinal(std::string_view a, std::string_view b) noexcept {
  const std::size_t kuerzer = a.size() < b.size() ? a.size() : b.size();
  std::size_t unterschied = 0;
  while (kuerzer - unterschied >= 8 && Lade8(a.data() + unterschied) == Lade8(b.data() + unterschied))
    unterschied += 8;
  while (unterschied < kuerzer && a[unterschied] == b[unterschied]) ++unterschied;
  if (unterschied == kuerzer) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  // An ASCII byte always starts a code point, so it decides alone.
  const auto x = static_cast<unsigned char>(a[unterschied]);
  const auto y = static_cast<unsigned char>(b[unterschied]);
  if (x < 0x80 && y < 0x80) return x < y ? -1 : 1;
  const std::size_t anfang = GemeinsamerAnfang(a, unterschied);
  return VergleicheAb<Ordinal>(a, b, anfang, anfang);
}

bool GleichOhneFall(std::string_view a, std::string_view b) noexcept {
  return VergleicheAb<OhneFall>(a, b, 0, 0) == 0;
}

int VergleicheOhneFall(std::string_view a, std::string_view b) noexcept {
  return VergleicheAb<OhneFall>(a, b, 0, 0);
}

std::size_t HashOhneFall(std::string_view s) noexcept {
  OhneFallMischer mischer;
  std::size_t i = 0;
  while (i < s.size()) {
    if (mischer.Leer() && s.size() - i >= 8) {
      const std::uint64_t w = Lade8(s.data() + i);
      if ((w & kHoheBits) == 0) {
        mischer.Acht(AsciiGross8(w));
        i += 8;
        continue;
      }
    }
    mischer.Eins(Gross1(Naechstes(s, i)));
  }
  return static_cast<std::size_t>(mischer.Ende());
}

bool BeginntMitOhneFall(std::string_view s, std::string_view anfang) noexcept {
  std::size_t i = 0, j = 0;
  while (j < anfang.size()) {
    if (i >= s.size()) return false;
    if (Gross1(Naechstes(s, i)) != Gross1(Naechstes(anfang, j))) return false;
  }
  return true;
}

std::string Klein(std::string_view s) { return Abgebildet(s, Fall::Klein); }
std::string Gross(std::string_view s) { return Abgebildet(s, Fall::Gross); }

std::string AsciiKlein(std::string_view s) {
  std::string ergebnis(s);
  for (char& c : ergebnis)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  return ergebnis;
}

bool GleichOhneAsciiFall(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiGross(static_cast<unsigned char>(a[i])) != AsciiGross(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool IstLeerraum(char32_t zeichen) noexcept {
  if (zeichen < 0x80) return zeichen == ' ' || (zeichen >= 0x09 && zeichen <= 0x0D);
  return InBereichen(falltabelle::Leerraum, zeichen);
}

bool IstNurLeerraum(std::string_view s) noexcept {
  std::size_t i = 0;
  while (i < s.size())
    if (!IstLeerraum(Naechstes(s, i))) return false;
  return true;
}

std::string_view Trimme(std::string_view s) noexcept {
  std::size_t anfang = 0;
  while (anfang < s.size()) {
    std::size_t weiter = anfang;
    if (!IstLeerraum(Naechstes(s, weiter))) break;
    anfang = weiter;
  }
  s.remove_prefix(anfang);
  // From the end: the last code point starts at the last byte that is not a
  // continuation byte, at most three bytes back; it counts only if it decodes to
  // exactly the rest (anything else ends in a stray byte, U+FFFD, which is no
  // white space).
  while (!s.empty()) {
    const std::size_t grenze = s.size() >= 4 ? s.size() - 4 : 0;
    std::size_t start = s.size() - 1;
    while (start > grenze && IstFolgebyte(static_cast<unsigned char>(s[start]))) --start;
    std::size_t ende = start;
    const char32_t c = Naechstes(s, ende);
    if (ende != s.size() || !IstLeerraum(c)) break;
    s.remove_suffix(s.size() - start);
  }
  return s;
}

std::string Gekuerzt(std::string_view text, std::size_t einheiten) {
  const std::u16string utf16 = ZuUtf16(text);
  if (utf16.size() <= einheiten) return AusUtf16(utf16);
  return AusUtf16(std::u16string_view(utf16).substr(0, einheiten)) + "…";
}

std::string Zitat(std::string_view name) {
  std::string zitat;
  zitat.reserve(name.size() + 6);
  zitat.append("„").append(name).append("“");
  return zitat;
}

char HexZiffer(unsigned wert, bool gross) noexcept {
  return (gross ? "0123456789ABCDEF" : "0123456789abcdef")[wert & 0x0F];
}

std::string Hex(std::string_view bytes, bool gross) {
  std::string text;
  text.reserve(2 * bytes.size());
  for (const char zeichen : bytes) {
    const auto byte = static_cast<unsigned char>(zeichen);
    text += HexZiffer(byte >> 4, gross);
    text += HexZiffer(byte, gross);
  }
  return text;
}

}  // namespace velmar::text
