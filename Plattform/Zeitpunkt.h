// An instant with its offset from UTC, like a .NET DateTimeOffset: compared as an
// absolute point in time, differences at 100-nanosecond resolution.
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
  constexpr Zeitpunkt() = default;
  Zeitpunkt(std::int64_t utcTicks, std::int32_t offsetMinuten);

  static Zeitpunkt JetztUtc();
  static Zeitpunkt AusSystemzeit(std::chrono::system_clock::time_point t);
  // Reads the ISO 8601 forms: date and time with "T", an optional fraction of up to
  // seven digits (more are rounded), and "Z" or "+hh:mm"/"-hh:mm"; without an
  // offset the time counts as UTC. Nothing for anything else.
  static std::optional<Zeitpunkt> AusIso(std::string_view text);

  std::int64_t UtcTicks() const noexcept { return utcTicks_; }
  std::int32_t OffsetMinuten() const noexcept { return offsetMinuten_; }
  std::chrono::system_clock::time_point Systemzeit() const;

  // "2025-03-01T10:15:30.1234567+01:00": local clock time of the offset, trailing
  // zeros of the fraction dropped (none when zero), the offset always written.
  std::string ZuIso() const;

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

}  // namespace velmar
