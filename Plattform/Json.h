// JSON on Boost.JSON: the strict document reader, and the conventions of the
// update records (reading by case-insensitive names, writing indented with the
// record escaper).
#pragma once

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
  std::string fehler;             // the reader's message otherwise
};

// Strict JSON: no comments, no trailing commas, valid UTF-8 only, at most
// `tiefe` levels of nesting, the last of duplicate names wins, and integers stay
// distinguishable from numbers with a fraction or an exponent (int64/uint64
// versus double). A leading byte-order mark is not JSON; callers drop it first.
Dokument LiesStreng(std::string_view text, std::size_t tiefe = 64);

// Reads one record of the update subsystem: property names matched ignoring
// case (the last match wins), unknown properties ignored, missing or null values
// empty, numbers also accepted as JSON strings holding a valid JSON number.
// A value of the wrong JSON type marks the record as failed; the caller then
// discards the whole record.
class Satzleser {
 public:
  // A value that is not an object fails at once.
  explicit Satzleser(const bj::value& wert);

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

// A JSON value for an optional text (null when absent) and an instant.
bj::value TextOderNull(const std::optional<std::string>& text);
bj::value ZeitWert(const Zeitpunkt& zeit);

// The record writer: every property in the order of the object, two spaces per
// level, one property per line, the platform's line break (no break after the
// last brace), UTF-8 without byte-order mark. Escapes like the reference escaper:
// every non-ASCII UTF-16 code unit, control characters and " & ' + < > ` as
// \uXXXX (upper-case hex), \ as \\, and \b \f \n \r \t short.
std::string Schreibe(const bj::value& wert);

// Compact standard JSON text of a value (for messages).
std::string Kompakt(const bj::value& wert);

}  // namespace velmar::json
