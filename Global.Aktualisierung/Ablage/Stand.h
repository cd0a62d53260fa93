// The switch state of one product, as kept in "stand.json": which version is active,
// which one was active before, which one is on probation and which ones are blocked.
//
// States are immutable and handed around as StandZeiger. A rule that changes nothing
// returns the very pointer it was given, so callers compare pointers (not values) to
// decide whether the state file must be written. Every field has a default, so a state
// is written with designated initializers: Stand::Neu({.Aktiv = "1.0.0.0"}).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Plattform/Zeitpunkt.h"

namespace velmar::aktualisierung {

// The probation of a freshly switched version.
struct Probe {
  std::string Fassung{};
  Zeitpunkt Seit{};               // when the probation began, with its offset
  std::int32_t Abstuerze = 0;     // crashes counted during the probation

  friend bool operator==(const Probe&, const Probe&) = default;
};

struct Stand;
using StandZeiger = std::shared_ptr<const Stand>;

struct Stand {
  std::optional<std::string> Aktiv{};   // the version that is started
  std::optional<std::string> Vorher{};  // the fallback: active before the last switch
  std::optional<aktualisierung::Probe> Probe{};
  // Blocked versions and other block markers ("waechter:{sha256}"); empty when none.
  std::vector<std::string> Gesperrt{};

  friend bool operator==(const Stand&, const Stand&) = default;

  // The one shared empty state: nothing active, nothing blocked.
  static const StandZeiger& Leer();
  // A new immutable state holding the given value.
  static StandZeiger Neu(Stand wert);

  // Reads the JSON form. Anything that is not a readable state (blank text, null, broken
  // JSON, values of the wrong type, nesting deeper than 64 levels) gives Leer(); so does a
  // state without any content. A leading byte-order mark is accepted.
  static StandZeiger AusJson(std::string_view text);
  // The JSON form: every property written (nulls too), two spaces per level.
  static std::string ZuJson(const Stand& stand);
};

}  // namespace velmar::aktualisierung
