/*
 * Turns JSON text into Boost.JSON values and back, and reads single records out of such values.
 * LiesStreng parses with the settings of StrengeOptionen, then searches the result for infinities,
 * and reports failure through the text in Dokument instead of a value. Satzleser looks a property
 * up by name through Wert and converts it; a wrong type sets a flag that is not cleared again, so
 * a caller reads its fields first and asks Fehlerhaft() afterwards. Schreibe goes the other way,
 * recursing through the value and appending to one string that the helpers share.
 */
#include "Plattform/Json.h"

#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parser.hpp>
#include <boost/json/serialize.hpp>
#include <boost/system/system_error.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "Plattform/Fehler.h"
#include "Plattform/System.h"
#include "Plattform/Text.h"

namespace velmar::json {

namespace {

}  // namespace

std::string MitStelle(const bj::error_code& ec, std::string_view text, std::size_t gelesen) {
  std::size_t zeile = 1;
  std::size_t spalte = 1;
  for (std::size_t i = 0; i < gelesen && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++zeile;
      spalte = 1;
    } else {
      ++spalte;
    }
  }
  return ec.message() + " (Zeile " + std::to_string(zeile) + ", Spalte " + std::to_string(spalte) + ")";
}

namespace {

// The reader turns numbers beyond the range of a double into infinities, which no
// JSON text can hold; such a document would not survive being written again.
bool HatUnendlicheZahl(const bj::value& wurzel) {
  // The is_double test must come first, since get_double requires a value of that kind.
  const auto unendlich = [](const bj::value& w) { return w.is_double() && !std::isfinite(w.get_double()); };
  if (unendlich(wurzel)) return true;
  // Containers still to be searched. The explicit stack keeps nesting off the call stack, and the
  // pointers stay valid because the document is not changed meanwhile.
  std::vector<const bj::value*> offen;
  const auto pruefe = [&](const bj::value& w) {
    if (w.is_structured()) offen.push_back(&w);
    return unendlich(w);
  };
  if (wurzel.is_structured()) offen.push_back(&wurzel);
  while (!offen.empty()) {
    const bj::value* w = offen.back();
    offen.pop_back();
    if (w->is_array()) {
      for (const bj::value& e : w->get_array())
        if (pruefe(e)) return true;
    } else {
      // Scalars are never pushed, so what is not an array here is an object.
      for (const auto& eintrag : w->get_object())
        if (pruefe(eintrag.value())) return true;
    }
  }
  return false;
}

// The whole text is a JSON integer: -?(0|[1-9][0-9]*). Blanks, signs and
// leading zeros make it something else.
bool IstJsonGanzzahl(std::string_view s) {
  std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
  // Catches both the empty text and a lone "-".
  if (i == s.size()) return false;
  // A leading zero must be the last character: "0" and "-0" pass, "03" and "-01" do not.
  if (s[i] == '0') return i + 1 == s.size();
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

template <typename Zahl>
std::optional<Zahl> AusGanzzahltext(std::string_view s) {
  // The grammar is checked first because from_chars alone would take "03" as 3.
  if (!IstJsonGanzzahl(s)) return std::nullopt;
  Zahl z{};
  auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), z);
  // A well-formed integer can still be too large: "2147483648" as int32 gives result_out_of_range
  // and so no value.
  if (fehler != std::errc() || ende != s.data() + s.size()) return std::nullopt;
  return z;
}

// Brings the three accepted kinds to one range-checked integer. A double falls through to no
// value, which is why 3.0 is refused even though it is whole.
template <typename Zahl>
std::optional<Zahl> AlsGanzzahl(const bj::value& w) {
  if (w.is_int64()) {
    std::int64_t z = w.get_int64();
    if (z < std::numeric_limits<Zahl>::min() || z > std::numeric_limits<Zahl>::max()) return std::nullopt;
    return static_cast<Zahl>(z);
  }
  if (w.is_uint64()) {
    std::uint64_t z = w.get_uint64();
    // The limit is cast to unsigned so that both sides compare as uint64. For int64 this refuses
    // 9223372036854775808, one past its maximum.
    if (z > static_cast<std::uint64_t>(std::numeric_limits<Zahl>::max())) return std::nullopt;
    return static_cast<Zahl>(z);
  }
  if (w.is_string()) return AusGanzzahltext<Zahl>(w.get_string());
  return std::nullopt;
}

constexpr std::string_view Zeilenende = system::AufWindows ? "\r\n" : "\n";

void SchreibeUEscape(std::string& aus, std::uint32_t einheit) {
  const char puffer[6] = {'\\', 'u', text::HexZiffer(einheit >> 12, true), text::HexZiffer(einheit >> 8, true),
                          text::HexZiffer(einheit >> 4, true), text::HexZiffer(einheit, true)};
  aus.append(puffer, sizeof puffer);
}

// What the escaper does with each ASCII byte: 0 copies it, 'u' writes \uXXXX,
// anything else is the letter of a short escape.
constexpr std::array<char, 128> AsciiBehandlung = [] {
  std::array<char, 128> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t[0x7F] = 'u';
  for (char c : {'"', '&', '\'', '+', '<', '>', '`'}) t[static_cast<unsigned char>(c)] = 'u';
  // These must follow the loop above, which marked the same control characters 'u'; the short
  // forms overwrite that.
  t['\b'] = 'b';
  t['\f'] = 'f';
  t['\n'] = 'n';
  t['\r'] = 'r';
  t['\t'] = 't';
  t['\\'] = '\\';
  return t;
}();

void SchreibeText(std::string& aus, std::string_view s) {
  aus.push_back('"');
  std::size_t lauf = 0;  // start of the bytes copied unchanged
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80 && AsciiBehandlung[c] == 0) {
      ++i;
      continue;
    }
    aus.append(s.data() + lauf, i - lauf);
    if (c < 0x80) {
      char art = AsciiBehandlung[c];
      if (art == 'u') {
        SchreibeUEscape(aus, c);
      } else {
        aus.push_back('\\');
        aus.push_back(art);
      }
      ++i;
    } else {
      // Nothing else in this branch moves i, so the loop relies on this call to advance it past
      // the sequence.
      std::uint32_t cp = text::NaechstesZeichen(s, i);
      if (cp > 0xFFFF) {
        // Splits a code point above U+FFFF into a surrogate pair. U+1F600 leaves 0xF600; its upper
        // bits give 0xD83D, its low ten bits 0xDE00.
        cp -= 0x10000;
        SchreibeUEscape(aus, 0xD800 + (cp >> 10));
        SchreibeUEscape(aus, 0xDC00 + (cp & 0x3FF));
      } else {
        SchreibeUEscape(aus, cp);
      }
    }
    lauf = i;
  }
  aus.append(s.data() + lauf, s.size() - lauf);
  aus.push_back('"');
}

template <typename Zahl>
void SchreibeZahl(std::string& aus, Zahl z) {
  // Ample for the types used: an int64 or uint64 takes at most 20 characters, the shortest form of
  // a double at most 24.
  char puffer[64];
  aus.append(puffer, std::to_chars(puffer, puffer + sizeof puffer, z).ptr);
}

void NeueZeile(std::string& aus, std::size_t ebene) {
  aus.append(Zeilenende);
  aus.append(2 * ebene, ' ');
}

// An array or object: empty on one line, else one element per line, one level deeper.
template <typename Behaelter, typename Element>
void SchreibeBehaelter(std::string& aus, const Behaelter& behaelter, char auf, char zu, std::size_t ebene,
                       Element element) {
  aus.push_back(auf);
  if (!behaelter.empty()) {
    bool erstes = true;
    for (const auto& e : behaelter) {
      if (!erstes) aus.push_back(',');
      erstes = false;
      NeueZeile(aus, ebene + 1);
      element(e);
    }
    // The closing bracket returns to the container's own level, one less than its elements.
    NeueZeile(aus, ebene);
  }
  aus.push_back(zu);
}

void SchreibeWert(std::string& aus, const bj::value& w, std::size_t ebene) {
  switch (w.kind()) {
    case bj::kind::null:
      aus.append("null");
      break;
    case bj::kind::bool_:
      aus.append(w.get_bool() ? "true" : "false");
      break;
    case bj::kind::int64:
      SchreibeZahl(aus, w.get_int64());
      break;
    case bj::kind::uint64:
      SchreibeZahl(aus, w.get_uint64());
      break;
    case bj::kind::double_:
      // Checked before writing because to_chars would produce "inf" or "nan", which are not JSON.
      if (!std::isfinite(w.get_double())) WirfArgument("wert");
      SchreibeZahl(aus, w.get_double());
      break;
    case bj::kind::string:
      SchreibeText(aus, w.get_string());
      break;
    case bj::kind::array:
      SchreibeBehaelter(aus, w.get_array(), '[', ']', ebene,
                        [&](const bj::value& e) { SchreibeWert(aus, e, ebene + 1); });
      break;
    case bj::kind::object:
      SchreibeBehaelter(aus, w.get_object(), '{', '}', ebene, [&](const bj::key_value_pair& eintrag) {
        SchreibeText(aus, eintrag.key());
        aus.append(": ");
        SchreibeWert(aus, eintrag.value(), ebene + 1);
      });
      break;
  }
}

}  // namespace

bj::parse_options StrengeOptionen(std::size_t tiefe) {
  bj::parse_options optionen;
  optionen.max_depth = tiefe;
  optionen.allow_comments = false;
  optionen.allow_trailing_commas = false;
  optionen.allow_invalid_utf8 = false;
  return optionen;
}

Dokument LiesStreng(std::string_view text, std::size_t tiefe) {
  const bj::parse_options optionen = StrengeOptionen(tiefe);
  Dokument dokument;
  try {
    // A document is read once and dropped whole, so its parts come from one
    // growing arena instead of one allocation each; copies share the arena.
    bj::parser leser(bj::storage_ptr(), optionen);
    // The arena is given to the value being built, not to the parser's working memory. The value
    // holds a counted reference to it, so it outlasts the parser.
    leser.reset(bj::make_shared_resource<bj::monotonic_resource>());
    bj::error_code ec;
    std::size_t gelesen = leser.write(text.data(), text.size(), ec);
    if (ec) {
      dokument.fehler = MitStelle(ec, text, gelesen);
      return dokument;
    }
    bj::value wert = leser.release();
    // An input such as 1e400 gets this far without a parser error, so it needs its own check.
    if (HatUnendlicheZahl(wert)) {
      dokument.fehler = bj::error_code(bj::error::exponent_overflow).message();
      return dokument;
    }
    dokument.wert = std::move(wert);
  } catch (const boost::system::system_error& e) {
    // The reader's own limits (a string or an object beyond its largest size).
    dokument.fehler = e.code().message();
  } catch (const std::length_error& e) {
    // Not covered by the handler above, as length_error is no system_error. Other exceptions, such
    // as bad_alloc, reach the caller.
    dokument.fehler = e.what();
  }
  return dokument;
}

Satzleser::Satzleser(const bj::value& wert) {
  if (wert.is_object())
    objekt_ = &wert.get_object();
  else
    fehlerhaft_ = true;
}

// Walks the whole object without stopping at a match, so with "Id" and "id" both present the later
// one is returned. After a failed construction there is no object, and lookups simply find
// nothing.
const bj::value* Satzleser::Wert(std::string_view name) const {
  if (objekt_ == nullptr) return nullptr;
  const bj::value* gefunden = nullptr;
  for (const auto& eintrag : *objekt_)
    if (text::GleichOhneFall(eintrag.key(), name)) gefunden = &eintrag.value();
  return gefunden;
}

std::optional<std::string> Satzleser::Text(std::string_view name) {
  const bj::value* w = Wert(name);
  if (w == nullptr || w->is_null()) return std::nullopt;
  if (!w->is_string()) {
    Scheitere();
    return std::nullopt;
  }
  return std::string(w->get_string());
}

std::int32_t Satzleser::Int32(std::string_view name) {
  const bj::value* w = Wert(name);
  if (w == nullptr || w->is_null()) return 0;
  std::optional<std::int32_t> z = AlsGanzzahl<std::int32_t>(*w);
  // The 0 returned on failure looks the same as a missing or genuine 0; the flag alone tells them
  // apart.
  if (!z) Scheitere();
  return z.value_or(0);
}

std::int64_t Satzleser::Int64(std::string_view name) {
  const bj::value* w = Wert(name);
  if (w == nullptr || w->is_null()) return 0;
  std::optional<std::int64_t> z = AlsGanzzahl<std::int64_t>(*w);
  if (!z) Scheitere();
  return z.value_or(0);
}

bool Satzleser::Flag(std::string_view name) {
  const bj::value* w = Wert(name);
  if (w == nullptr || w->is_null()) return false;
  if (!w->is_bool()) {
    Scheitere();
    return false;
  }
  return w->get_bool();
}

std::optional<Zeitpunkt> Satzleser::Zeit(std::string_view name) {
  const bj::value* w = Wert(name);
  if (w == nullptr || w->is_null()) return std::nullopt;
  // Stays empty for a non-string as well as for text that AusIso refuses, so one test covers both.
  std::optional<Zeitpunkt> zeit;
  if (w->is_string()) zeit = Zeitpunkt::AusIso(w->get_string());
  if (!zeit) Scheitere();
  return zeit;
}

std::optional<std::vector<std::optional<std::string>>> Satzleser::Texte(std::string_view name) {
  const bj::value* w = Wert(name);
  if (w == nullptr || w->is_null()) return std::nullopt;
  if (!w->is_array()) {
    Scheitere();
    return std::nullopt;
  }
  std::vector<std::optional<std::string>> texte;
  texte.reserve(w->get_array().size());
  for (const bj::value& e : w->get_array()) {
    if (e.is_string()) {
      texte.emplace_back(std::string(e.get_string()));
    } else if (e.is_null()) {
      texte.emplace_back();
    } else {
      // One element of another type discards the texts gathered so far, rather than returning a
      // shortened list.
      Scheitere();
      return std::nullopt;
    }
  }
  return texte;
}

std::optional<std::int64_t> GanzzahlAusText(std::string_view text) { return AusGanzzahltext<std::int64_t>(text); }

// An empty but present text becomes "", not null.
bj::value TextOderNull(const std::optional<std::string>& text) {
  if (!text) return nullptr;
  return bj::value(bj::string_view(*text));
}

// The value copies the characters, so the text from ZuIso need only last until the end of this
// statement.
bj::value ZeitWert(const Zeitpunkt& zeit) { return bj::value(bj::string_view(zeit.ZuIso())); }

std::string Schreibe(const bj::value& wert) {
  std::string aus;
  aus.reserve(256);
  SchreibeWert(aus, wert, 0);
  return aus;
}

// Uses Boost's serializer, so the escape table and indentation of Schreibe do not apply: "<" and
// non-ASCII characters appear as they are.
std::string Kompakt(const bj::value& wert) { return bj::serialize(wert); }

}  // namespace velmar::json
