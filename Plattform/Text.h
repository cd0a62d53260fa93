// Text is UTF-8 inside. Lengths, orders and case-insensitive comparisons that the
// system's formats count in UTF-16 code units (the Windows form of text) are
// computed on UTF-16 code units here.
//
// Invalid UTF-8 is never an error of these functions: each byte that does not
// start a valid sequence counts as one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmar::text {

bool GueltigesUtf8(std::string_view s) noexcept;
// The one UTF-8 decoder: the code point at s[i], and i moved behind it. A byte that
// does not start a well-formed sequence (a stray continuation byte, an overlong form,
// a surrogate, beyond U+10FFFF, cut off) gives U+FFFD and moves on by that byte only.
// i must be below s.size().
char32_t NaechstesZeichen(std::string_view s, std::size_t& i) noexcept;
std::u16string ZuUtf16(std::string_view utf8);
std::string AusUtf16(std::u16string_view utf16);

// Length in UTF-16 code units (a character above U+FFFF counts twice).
std::size_t Utf16Laenge(std::string_view s) noexcept;

// Ordinal order by UTF-16 code units (differs from UTF-8 byte order above U+FFFF).
int VergleicheOrdinal(std::string_view a, std::string_view b) noexcept;

// Ordinal ignoring case: each UTF-16 code unit mapped with the invariant simple
// upper-case mapping ("Ä" = "ä", "ſ" = "s", "ı" = "i"; "ß" ≠ "ss").
bool GleichOhneFall(std::string_view a, std::string_view b) noexcept;
int VergleicheOhneFall(std::string_view a, std::string_view b) noexcept;
std::size_t HashOhneFall(std::string_view s) noexcept;
bool BeginntMitOhneFall(std::string_view s, std::string_view anfang) noexcept;

// Invariant lower and upper case: the full root-locale mapping with the final
// sigma rule, from tables generated from ICU when the system is built, so that
// every platform maps alike.
std::string Klein(std::string_view s);
std::string Gross(std::string_view s);

// ASCII-only helpers for protocol words ("velmar:", "https").
std::string AsciiKlein(std::string_view s);
bool GleichOhneAsciiFall(std::string_view a, std::string_view b) noexcept;

// At most `einheiten` UTF-16 code units of the text, with "…" appended when it was
// longer (a name in a message). Invalid UTF-8 reads with U+FFFD in its place.
std::string Gekuerzt(std::string_view text, std::size_t einheiten);

// A name quoted as messages quote it: "„{name}“".
std::string Zitat(std::string_view name);

// Hexadecimal digits: the digit of a value 0 to 15, and two digits for each byte
// (lower case unless `gross`).
char HexZiffer(unsigned wert, bool gross = false) noexcept;
std::string Hex(std::string_view bytes, bool gross = false);

// Unicode White_Space.
bool IstLeerraum(char32_t zeichen) noexcept;
bool IstNurLeerraum(std::string_view s) noexcept;  // true for the empty text
std::string_view Trimme(std::string_view s) noexcept;

// For unordered containers keyed ignoring case.
struct OhneFallHash {
  std::size_t operator()(std::string_view s) const noexcept { return HashOhneFall(s); }
};
struct OhneFallGleich {
  bool operator()(std::string_view a, std::string_view b) const noexcept { return GleichOhneFall(a, b); }
};
// For ordered containers keyed by ordinal UTF-16 order.
struct OrdinalKleiner {
  bool operator()(std::string_view a, std::string_view b) const noexcept { return VergleicheOrdinal(a, b) < 0; }
};

}  // namespace velmar::text
