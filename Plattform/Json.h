// JSON on Boost.JSON: the strict document reader, and the conventions of the
// update records (reading by case-insensitive names, writing indented with the
// escapes below).
#pragma once

#include <boost/json/parse_options.hpp>
#include <boost/json/value.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Plattform/Zeitpunkt.h"

namespace velmar::json {

namespace bj = boost::json;

struct Dokument {
  std::optional<bj::value> wert;  // present when the text was valid JSON
  std::string fehler;             // the reader's message otherwise, with line and column
};

// Strict JSON: no comments, no trailing commas, valid UTF-8 only (no lone
// surrogate escapes), at most `tiefe` levels of nesting ("[[1]]" has two), the
// last of duplicate names wins (in the place of the first), and integers stay
// distinguishable from numbers with a fraction or an exponent (int64/uint64
// versus double; an integer beyond uint64 becomes a double). A number beyond the
// range of a double is rejected, since no JSON text could write it again. A
// leading byte-order mark is not JSON; callers drop it first. The document's
// parts share one arena, which lives as long as any part of it (copies included).
Dokument LiesStreng(std::string_view text, std::size_t tiefe = 64);
// The reader's settings of that strictness, for readers that take the text
// event by event.
bj::parse_options StrengeOptionen(std::size_t tiefe);

// The reader's message for an error after `gelesen` bytes of `text`, with the
// line and the byte within it: "syntax error (Zeile 3, Spalte 7)".
std::string MitStelle(const bj::error_code& ec, std::string_view text, std::size_t gelesen);

// Reads one record of the update subsystem: property names matched ignoring
// case (the last match wins), unknown properties ignored, missing or null values
// empty, numbers also accepted as JSON strings holding a valid JSON number.
// A value of the wrong JSON type marks the record as failed; the caller then
// discards the whole record.
//
// Integers (Int32, Int64) are JSON integers in range, or strings whose whole
// text is one ("3"; not " 3", "+3", "03"); 3.0, 1e0 and "3.0" are of the wrong
// type, and so is a number out of range. Flags are true or false. Instants are
// strings in an ISO 8601 form. A nested record is read by a Satzleser of its own
// on Wert(name); the caller carries its failure over with Scheitere().
//
// The reader refers to the value; the value must outlive it.
class Satzleser {
 public:
  // A value that is not an object fails at once.
  explicit Satzleser(const bj::value& wert);
  explicit Satzleser(const bj::value&&) = delete;

  const bj::value* Wert(std::string_view name) const;  // nullptr when missing (null stays null)
  std::optional<std::string> Text(std::string_view name);
  std::int32_t Int32(std::string_view name);
  std::int64_t Int64(std::string_view name);
  bool Flag(std::string_view name);
  std::optional<Zeitpunkt> Zeit(std::string_view name);
  // A list of texts: missing or null gives nothing; a null element stays empty.
  std::optional<std::vector<std::optional<std::string>>> Texte(std::string_view name);

  void Scheitere() noexcept { fehlerhaft_ = true; }
  bool Fehlerhaft() const noexcept { return fehlerhaft_; }

 private:
  const bj::object* objekt_ = nullptr;
  bool fehlerhaft_ = false;
};

// The integer a JSON string holds by the record conventions: its whole text one
// JSON integer in the range of int64 ("3"; not " 3", "+3", "03", "3.0").
std::optional<std::int64_t> GanzzahlAusText(std::string_view text);

// A JSON value for an optional text (null when absent) and an instant.
bj::value TextOderNull(const std::optional<std::string>& text);
bj::value ZeitWert(const Zeitpunkt& zeit);

// The record writer: every property in the order of the object, two spaces per
// level, one property per line, the platform's line break (no break after the
// last brace), UTF-8 without byte-order mark. Escapes so that the text is plain
// ASCII and safe inside HTML and scripts: every non-ASCII UTF-16 code unit, control characters (U+007F too) and
// " & ' + < > ` as \uXXXX (upper-case hex), \ as \\, and \b \f \n \r \t short;
// a byte that starts no valid UTF-8 sequence is written as \uFFFD. Names are
// escaped like values. Integers are written in decimal, doubles in the shortest
// form that reads back the same; a double that is not finite is a programming
// error (an argument error naming "wert").
std::string Schreibe(const bj::value& wert);

// Compact standard JSON text of a value (for messages).
std::string Kompakt(const bj::value& wert);

}  // namespace velmar::json
