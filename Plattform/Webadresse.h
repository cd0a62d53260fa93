// An absolute URL read the way the HTTP client reads it (libcurl's reading), so
// that a rule judged on its parts judges the address that is then requested.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmar {

struct Webadresse {
  std::string Schema;  // in lower case: "https"
  // The host as the reader writes it: an IPv4 address in every spelling ("0x7f.1",
  // "2130706433") as four decimal numbers, an IPv6 address in brackets in its
  // shortest form ("[::1]"), a name as given.
  std::string Host;
  std::string Text;  // the whole address as it is requested

  // Nothing when the text is no absolute URL of a scheme the reader knows (or
  // holds a NUL).
  static std::optional<Webadresse> Lies(std::string_view text);
  // The relative reference resolved against this address, so that a query or a
  // fragment of the base does not end up in front of the relative part; nothing
  // when it does not resolve.
  std::optional<Webadresse> Aufgeloest(std::string_view relativ) const;
};

}  // namespace velmar
