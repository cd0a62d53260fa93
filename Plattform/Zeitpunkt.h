// An instant with its offset from UTC: compared as an absolute point in time,
// differences at 100-nanosecond resolution.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <ratio>
#include <string>
#include <string_view>

namespace velmar {

// Durations at the resolution of instants (100 ns "ticks").
using Dauer = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

class Zeitpunkt {
 public:
  // Ticks since 0001-01-01T00:00:00 UTC and the offset in minutes (-14 h to +14 h).
  // Both the UTC and the local clock time must lie in the years 1 to 9999; anything
  // else is a programming error (kind Argument).
  constexpr Zeitpunkt() = default;
  Zeitpunkt(std::int64_t utcTicks, std::int32_t offsetMinuten);

  static Zeitpunkt JetztUtc();
  static Zeitpunkt AusSystemzeit(std::chrono::system_clock::time_point t);
  // Reads the ISO 8601 forms: "yyyy-MM-dd" alone (midnight), or with "T" and
  // "HH:mm" or "HH:mm:ss"; after the seconds an optional fraction of 1 to 16 digits,
  // of which the first seven count (the rest are cut off, not rounded); then "Z",
  // "+hh:mm", "-hh:mm" (at most 14:00) or nothing, which counts as UTC. Ranges are
  // checked (leap days included, no leap seconds, no "24:00"). Nothing for anything
  // else, never an exception.
  static std::optional<Zeitpunkt> AusIso(std::string_view text);

  std::int64_t UtcTicks() const noexcept { return utcTicks_; }
  std::int32_t OffsetMinuten() const noexcept { return offsetMinuten_; }
  // Clamped to the range of the system clock.
  std::chrono::system_clock::time_point Systemzeit() const;

  // "2025-03-01T10:15:30.1234567+01:00": local clock time of the offset, trailing
  // zeros of the fraction dropped (none when zero), the offset always written.
  std::string ZuIso() const;

  // Saturating at the ends of the representable range; the offset is kept.
  Zeitpunkt operator+(Dauer d) const;
  Zeitpunkt operator-(Dauer d) const;
  Dauer operator-(const Zeitpunkt& anderer) const noexcept { return Dauer(utcTicks_ - anderer.utcTicks_); }

  // Absolute points in time: the offset does not take part.
  friend bool operator==(const Zeitpunkt& a, const Zeitpunkt& b) noexcept { return a.utcTicks_ == b.utcTicks_; }
  friend std::strong_ordering operator<=>(const Zeitpunkt& a, const Zeitpunkt& b) noexcept {
    return a.utcTicks_ <=> b.utcTicks_;
  }

 private:
  std::int64_t utcTicks_ = 0;
  std::int32_t offsetMinuten_ = 0;
};

// The current local time as "yyyy-MM-dd HH:mm:ss" (24-hour clock), for the logs.
std::string LokaleZeitJetzt();
// The same form for any point of the system clock, in the process's time zone.
std::string LokaleZeit(std::chrono::system_clock::time_point t);

}  // namespace velmar
