// A reader for ASN.1 encodings (X.690) from outside: revocation lists, time-stamp
// tokens, certificate extensions. It reads tag-length-value elements from a byte
// span under DER rules (definite lengths in minimal form only) or BER rules
// (indefinite lengths for constructed elements, constructed OCTET STRINGs).
//
// Every failure is a value: a read that does not fit (truncated input, wrong tag,
// bad length, nesting deeper than HoechsteTiefe, a value that does not decode)
// returns nothing and leaves the reader failed, so that every later read on it
// fails too. A reader only views its bytes; they must outlive it and every
// element and child reader taken from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Plattform/Zeitpunkt.h"

namespace velmar::pakete {

enum class Asn1Klasse : std::uint8_t { Universell = 0, Anwendung = 1, Kontext = 2, Privat = 3 };

enum class Asn1Regeln { Der, Ber };

// Class and number of a tag: what an expected tag is compared by.
struct Asn1Kennung {
  Asn1Klasse klasse = Asn1Klasse::Universell;
  std::uint32_t nummer = 0;

  friend bool operator==(const Asn1Kennung&, const Asn1Kennung&) = default;
  static constexpr Asn1Kennung Kontext(std::uint32_t nummer) { return {Asn1Klasse::Kontext, nummer}; }
};

namespace asn1 {
inline constexpr Asn1Kennung Boolean{Asn1Klasse::Universell, 1};
inline constexpr Asn1Kennung Integer{Asn1Klasse::Universell, 2};
inline constexpr Asn1Kennung BitString{Asn1Klasse::Universell, 3};
inline constexpr Asn1Kennung OctetString{Asn1Klasse::Universell, 4};
inline constexpr Asn1Kennung Null{Asn1Klasse::Universell, 5};
inline constexpr Asn1Kennung Oid{Asn1Klasse::Universell, 6};
inline constexpr Asn1Kennung Sequence{Asn1Klasse::Universell, 16};
inline constexpr Asn1Kennung Set{Asn1Klasse::Universell, 17};
inline constexpr Asn1Kennung Ia5String{Asn1Klasse::Universell, 22};
inline constexpr Asn1Kennung UtcTime{Asn1Klasse::Universell, 23};
inline constexpr Asn1Kennung GeneralizedTime{Asn1Klasse::Universell, 24};
}  // namespace asn1

struct Asn1Tag {
  Asn1Kennung kennung;
  bool zusammengesetzt = false;

  bool Ist(Asn1Kennung k) const noexcept { return kennung == k; }
};

struct Asn1Element {
  Asn1Tag tag;
  // The complete encoding: identifier, length, contents (and end-of-contents).
  std::string_view ganz;
  // The contents octets; for an indefinite length without the end-of-contents.
  std::string_view inhalt;
  bool unbestimmt = false;
};

struct Asn1Bits {
  std::string_view bytes;  // without the octet that counts the unused bits
  int ungenutzt = 0;       // unused bits in the last byte (0 to 7)
};

class Asn1Leser {
 public:
  // How deep constructed elements may nest below the outermost reader.
  static constexpr int HoechsteTiefe = 32;

  Asn1Leser(std::string_view daten, Asn1Regeln regeln) noexcept : Asn1Leser(daten, regeln, 0) {}

  Asn1Regeln Regeln() const noexcept { return regeln_; }
  // A read has failed; nothing more can be read.
  bool Gescheitert() const noexcept { return gescheitert_; }
  // All bytes read and nothing failed.
  bool AmEnde() const noexcept { return !gescheitert_ && rest_.empty(); }
  bool HatMehr() const noexcept { return !gescheitert_ && !rest_.empty(); }

  // The next element's tag, not consumed; nothing at the end or when unreadable.
  std::optional<Asn1Tag> NaechsterTag() const noexcept;

  // The next element, whatever its tag, or one with the expected class and number.
  std::optional<Asn1Element> Lies() noexcept;
  std::optional<Asn1Element> Lies(Asn1Kennung erwartet) noexcept;
  bool Ueberspringe() noexcept { return Lies().has_value(); }

  // A reader over the contents of the next element, which must be constructed
  // and have the expected class and number; or over a given element's contents.
  std::optional<Asn1Leser> Betrete(Asn1Kennung erwartet) noexcept;
  std::optional<Asn1Leser> Sequenz() noexcept { return Betrete(asn1::Sequence); }
  std::optional<Asn1Leser> Menge() noexcept { return Betrete(asn1::Set); }
  std::optional<Asn1Leser> Inneres(const Asn1Element& element) noexcept;

  // Typed values. The tag may be replaced (IMPLICIT tagging); its class and
  // number are compared.
  // INTEGER: the contents octets (two's complement, minimal, at least one).
  std::optional<std::string_view> Ganzzahl(Asn1Kennung k = asn1::Integer) noexcept;
  // An INTEGER that fits 64 bits.
  std::optional<std::int64_t> KleineGanzzahl(Asn1Kennung k = asn1::Integer) noexcept;
  // OBJECT IDENTIFIER as dotted text ("1.2.840.113549.1.1.11"); arcs up to 64 bits.
  std::optional<std::string> Oid(Asn1Kennung k = asn1::Oid);
  // OCTET STRING; under BER also in constructed form (the segments joined).
  std::optional<std::string> Oktette(Asn1Kennung k = asn1::OctetString);
  // BIT STRING, primitive; under DER the unused bits must be zero.
  std::optional<Asn1Bits> Bitfolge(Asn1Kennung k = asn1::BitString) noexcept;
  std::optional<bool> Wahrheitswert(Asn1Kennung k = asn1::Boolean) noexcept;
  std::optional<std::string_view> Ia5Text(Asn1Kennung k = asn1::Ia5String) noexcept;
  bool Nichts(Asn1Kennung k = asn1::Null) noexcept;
  // UTCTime "YYMMDDHHMMSSZ" (years 50-99 are 1950-1999, 00-49 are 2000-2049) and
  // GeneralizedTime "YYYYMMDDHHMMSS[.fff]Z" (no trailing zero in the fraction);
  // both in UTC, the forms RFC 5280 and RFC 3161 allow.
  std::optional<Zeitpunkt> UtcZeit(Asn1Kennung k = asn1::UtcTime) noexcept;
  std::optional<Zeitpunkt> GeneralisierteZeit(Asn1Kennung k = asn1::GeneralizedTime) noexcept;

 private:
  Asn1Leser(std::string_view daten, Asn1Regeln regeln, int tiefe) noexcept
      : rest_(daten), regeln_(regeln), tiefe_(tiefe) {}

  std::optional<Asn1Element> Primitiv(Asn1Kennung k) noexcept;
  template <typename T>
  std::optional<T> Scheitere() noexcept {
    gescheitert_ = true;
    return std::nullopt;
  }

  std::string_view rest_;
  Asn1Regeln regeln_;
  int tiefe_;
  bool gescheitert_ = false;
};

}  // namespace velmar::pakete
