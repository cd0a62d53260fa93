/*
 * Pins down how Zeitpunkt turns into ISO text and back, compares, calculates and converts to and
 * from the system clock. A Zeitpunkt carries UTC ticks and an offset in minutes, and the offset
 * moves only the local time shown. The tests build values through Utc, the constructor or AusIso
 * and mostly judge them by ZuIso, so a fault in ZuIso shows up in several of them at once. The
 * last test depends on TZ, which belongs to the whole process, and sets it for one block at a
 * time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "Plattform/Fehler.h"
#include "Plattform/Zeitpunkt.h"
#include "Testhilfe/Umgebung.h"

namespace velmar {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// A tick is 100 ns, so a second has 10'000'000 of them and a minute 600'000'000. Tick 0 is
// 0001-01-01T00:00:00.
constexpr std::int64_t kHoechsteTicks = 3'155'378'975'999'999'999;  // 9999-12-31T23:59:59.9999999

// Day and time are given in UTC and go through AusSystemzeit to get the ticks; the offset is
// attached afterwards and does not shift the instant. So 09:15:30 with offset 60 is written as
// 10:15:30+01:00.
Zeitpunkt Utc(sys_days tag, Dauer imTag = Dauer(0), std::int32_t offset = 0) {
  return Zeitpunkt(Zeitpunkt::AusSystemzeit(tag + imTag).UtcTicks(), offset);
}

TEST(Zeitpunkt, ZuIsoSchreibtDieOrtszeitDesOffsetsUndKuerztDenBruchteil) {
  const sys_days tag = 2025y / March / 1;
  struct Fall {
    Zeitpunkt zeit;
    std::string_view iso;
  } faelle[] = {
      {Utc(tag, 9h + 15min + 30s + Dauer(1234567), 60), "2025-03-01T10:15:30.1234567+01:00"},
      {Utc(tag, 9h + 15min + 30s + 100ms), "2025-03-01T09:15:30.1+00:00"},
      {Utc(tag, 120ms), "2025-03-01T00:00:00.12+00:00"},
      {Utc(tag, Dauer(1)), "2025-03-01T00:00:00.0000001+00:00"},
      {Utc(tag, 2h, -330), "2025-02-28T20:30:00-05:30"},
      {Utc(tag, 23h, 14 * 60), "2025-03-02T13:00:00+14:00"},
      {Utc(2024y / February / 29, 12h, -14 * 60), "2024-02-28T22:00:00-14:00"},
      {Utc(sys_days(1970y / January / 1)), "1970-01-01T00:00:00+00:00"},
      {Zeitpunkt(), "0001-01-01T00:00:00+00:00"},
      {Zeitpunkt(kHoechsteTicks, 0), "9999-12-31T23:59:59.9999999+00:00"},
  };
  for (const auto& f : faelle) EXPECT_EQ(f.zeit.ZuIso(), f.iso);
}

// The expected text is what ZuIso makes of the parsed value, so it differs from the input where
// that has a shorter form: a missing offset counts as UTC, missing seconds as 0, and trailing
// zeros of the fraction go.
TEST(Zeitpunkt, AusIsoLiestDieIso8601FormenUndBehaeltDenOffset) {
  struct Fall {
    std::string_view text, iso;
    std::int32_t offset;
  } faelle[] = {
      {"2025-03-01T10:15:30.1234567+01:00", "2025-03-01T10:15:30.1234567+01:00", 60},
      {"2025-03-01T10:15:30Z", "2025-03-01T10:15:30+00:00", 0},
      {"2025-03-01T10:15:30", "2025-03-01T10:15:30+00:00", 0},
      {"2025-03-01T10:15", "2025-03-01T10:15:00+00:00", 0},
      {"2025-03-01T10:15+02:00", "2025-03-01T10:15:00+02:00", 120},
      {"2025-03-01", "2025-03-01T00:00:00+00:00", 0},
      {"2025-03-01T10:15:30.50-05:30", "2025-03-01T10:15:30.5-05:30", -330},
      {"2025-03-01T10:15:30.123456789Z", "2025-03-01T10:15:30.1234567+00:00", 0},
      {"2025-03-01T10:15:30.9999999999999999Z", "2025-03-01T10:15:30.9999999+00:00", 0},  // cut, not rounded
      {"2025-03-01T10:15:30-00:00", "2025-03-01T10:15:30+00:00", 0},
      {"2024-02-29T23:59:59+14:00", "2024-02-29T23:59:59+14:00", 840},
      {"2000-02-29T00:00:00-14:00", "2000-02-29T00:00:00-14:00", -840},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00+00:00", 0},
      {"9999-12-31T23:59:59.9999999Z", "9999-12-31T23:59:59.9999999+00:00", 0},
  };
  for (const auto& f : faelle) {
    const auto zeit = Zeitpunkt::AusIso(f.text);
    ASSERT_TRUE(zeit) << f.text;
    EXPECT_EQ(zeit->ZuIso(), f.iso) << f.text;
    EXPECT_EQ(zeit->OffsetMinuten(), f.offset) << f.text;
  }
}

TEST(Zeitpunkt, AusIsoVerweigertAllesAndere) {
  using namespace std::string_view_literals;
  // The sv suffix takes the length from the literal. Without it the case ending in \0 would stop
  // at the null character and become a valid text.
  for (std::string_view text : {
           ""sv,
           "2025"sv,
           "2025-03"sv,
           "2025-3-01T10:15:30Z"sv,
           "25-03-01"sv,
           "2025/03/01"sv,
           "2025-02-29T00:00:00Z"sv,
           "1900-02-29"sv,
           "2025-13-01"sv,
           "2025-00-01"sv,
           "2025-04-31"sv,
           "2025-01-00"sv,
           "0000-12-31T00:00:00Z"sv,
           "2025-03-01T24:00:00Z"sv,
           "2025-03-01T10:60:00Z"sv,
           "2025-03-01T10:15:60Z"sv,
           "2025-03-01T10"sv,
           "2025-03-01T1:15:30"sv,
           "2025-03-01T10:15:"sv,
           "2025-03-01 10:15:30"sv,
           "2025-03-01t10:15:30Z"sv,
           "2025-03-01T10:15:30z"sv,
           "2025-03-01T10:15:30."sv,
           "2025-03-01T10:15:30.Z"sv,
           "2025-03-01T10:15:30.12345678901234567Z"sv,
           "2025-03-01T10:15.5Z"sv,
           "2025-03-01T10:15:30,5Z"sv,
           "2025-03-01T10:15:30+14:01"sv,
           "2025-03-01T10:15:30-15:00"sv,
           "2025-03-01T10:15:30+01:60"sv,
           "2025-03-01T10:15:30+0100"sv,
           "2025-03-01T10:15:30+01"sv,
           "2025-03-01T10:15:30+1:00"sv,
           "2025-03-01T10:15:30ZZ"sv,
           "2025-03-01T10:15:30Z "sv,
           " 2025-03-01T10:15:30Z"sv,
           "2025-03-01Z"sv,
           "2025-03-01T10:15:30\0"sv,
           "２０２５-03-01"sv,
           "+2025-03-01"sv,
           "0001-01-01T00:00:00+00:01"sv,  // before the first representable instant in UTC
           "9999-12-31T23:59:59-00:01"sv,  // after the last one
       })
    EXPECT_FALSE(Zeitpunkt::AusIso(text)) << text;
}

TEST(Zeitpunkt, RundreiseUeberIsoErhaeltZeitpunktUndOffset) {
  // The value with kHoechsteTicks - 60 minutes and offset 60 lies one hour before the end in UTC,
  // but its local time is exactly the last tick, so writing and reading must both reach the bound
  // without passing it. JetztUtc adds a fraction nobody picked.
  for (const Zeitpunkt& zeit :
       {Utc(2025y / March / 1, 9h + 15min + 30s + Dauer(1234567), 60),
        Utc(1999y / December / 31, 23h + 59min + 59s + Dauer(9999999), -570),
        Utc(2025y / October / 26, 1h + Dauer(10)), Zeitpunkt(), Zeitpunkt(kHoechsteTicks, 0),
        Zeitpunkt(kHoechsteTicks - 60LL * 600'000'000, 60), Zeitpunkt::JetztUtc()}) {
    const auto zurueck = Zeitpunkt::AusIso(zeit.ZuIso());
    ASSERT_TRUE(zurueck) << zeit.ZuIso();
    // Ticks and offset are checked one by one, since == on Zeitpunkt ignores the offset and would
    // let a lost one pass.
    EXPECT_EQ(zurueck->UtcTicks(), zeit.UtcTicks()) << zeit.ZuIso();
    EXPECT_EQ(zurueck->OffsetMinuten(), zeit.OffsetMinuten()) << zeit.ZuIso();
  }
}

TEST(Zeitpunkt, VergleichtAbsolutePunkteOhneOffset) {
  const auto mitOffset = *Zeitpunkt::AusIso("2025-03-01T10:00:00+01:00");
  const auto utc = *Zeitpunkt::AusIso("2025-03-01T09:00:00Z");
  EXPECT_EQ(mitOffset, utc);
  EXPECT_NE(mitOffset.ZuIso(), utc.ZuIso());
  const auto spaeter = *Zeitpunkt::AusIso("2025-03-01T09:30:00Z");
  EXPECT_LT(mitOffset, spaeter);  // 10:00 local is earlier than 09:30 UTC
  EXPECT_EQ(spaeter - mitOffset, Dauer(30min));
  // 23:30 at -01:00 is 00:30 UTC on the following day, so equality must hold across the change of
  // date and month.
  EXPECT_EQ(*Zeitpunkt::AusIso("2025-03-01T23:30:00-01:00"), *Zeitpunkt::AusIso("2025-03-02T00:30:00Z"));
}

TEST(Zeitpunkt, RechnenBehaeltDenOffsetUndSaettigtAnDenEnden) {
  const auto zeit = *Zeitpunkt::AusIso("2025-03-01T23:30:00+01:00");
  EXPECT_EQ((zeit + Dauer(45min)).ZuIso(), "2025-03-02T00:15:00+01:00");
  EXPECT_EQ((zeit - Dauer(10min)).ZuIso(), "2025-03-01T23:20:00+01:00");

  // Results outside the range stop at the nearer end. The extreme durations are there because
  // adding them to the ticks would overflow 64 bits, and because Dauer::min() has no positive
  // counterpart, so subtracting it cannot be done by adding its negation.
  const Zeitpunkt letzter(kHoechsteTicks, 0);
  EXPECT_EQ(letzter + Dauer(1), letzter);
  EXPECT_EQ(letzter + Dauer::max(), letzter);
  EXPECT_EQ(Zeitpunkt() - Dauer(1), Zeitpunkt());
  EXPECT_EQ(Zeitpunkt() - Dauer::max(), Zeitpunkt());
  EXPECT_EQ(Zeitpunkt() + Dauer::min(), Zeitpunkt());
  EXPECT_EQ(letzter - Dauer::min(), letzter);
  // The local clock time must stay representable too.
  EXPECT_EQ((*Zeitpunkt::AusIso("9999-12-31T23:00:00+01:00") + Dauer(2h)).ZuIso(),
            "9999-12-31T23:59:59.9999999+01:00");
  // 00:30 at -01:00 is 01:30 UTC. Two hours less would already leave the range in UTC, yet the
  // result stops at 01:00 UTC, where the local time reaches the start of year 1.
  EXPECT_EQ((*Zeitpunkt::AusIso("0001-01-01T00:30:00-01:00") - Dauer(2h)).ZuIso(),
            "0001-01-01T00:00:00-01:00");
}

TEST(Zeitpunkt, KonstruktorVerweigertUndarstellbareWerte) {
  // Gives nullopt when the constructor accepts the values, else the kind of the Fehler it threw.
  const auto art = [](std::int64_t ticks, std::int32_t offset) -> std::optional<Fehlerart> {
    try {
      Zeitpunkt(ticks, offset);
      return std::nullopt;
    } catch (const Fehler& f) {
      return f.Art();
    }
  };
  EXPECT_EQ(art(0, 0), std::nullopt);
  EXPECT_EQ(art(kHoechsteTicks, 0), std::nullopt);
  // The offset may reach 14 hours either way, which is 840 minutes; 841 is the first value beyond.
  EXPECT_EQ(art(0, 841), Fehlerart::Argument);
  EXPECT_EQ(art(0, -841), Fehlerart::Argument);
  EXPECT_EQ(art(-1, 0), Fehlerart::Argument);
  EXPECT_EQ(art(kHoechsteTicks + 1, 0), Fehlerart::Argument);
  EXPECT_EQ(art(0, -1), Fehlerart::Argument);              // local time before year 1
  EXPECT_EQ(art(kHoechsteTicks, 1), Fehlerart::Argument);  // local time after 9999
}

TEST(Zeitpunkt, SystemuhrHinUndZurueck) {
  // Converting cuts to whole ticks, so vorher and jetzt may fall on the same one. The comparisons
  // therefore allow equality.
  const auto vorher = system_clock::now();
  const auto jetzt = Zeitpunkt::JetztUtc();
  const auto nachher = system_clock::now();
  EXPECT_EQ(jetzt.OffsetMinuten(), 0);
  EXPECT_LE(Zeitpunkt::AusSystemzeit(vorher), jetzt);
  EXPECT_LE(jetzt, Zeitpunkt::AusSystemzeit(nachher));

  // 123456789 ns are 1234567 whole ticks; the remaining 89 ns are dropped.
  const auto t = sys_days(2025y / March / 1) + 9h + 15min + 30s + 123456789ns;
  EXPECT_EQ(Zeitpunkt::AusSystemzeit(t).ZuIso(), "2025-03-01T09:15:30.1234567+00:00");
  EXPECT_EQ(Zeitpunkt::AusSystemzeit(t).Systemzeit(), floor<Dauer>(t));
  // This is 1 ns before the epoch, a negative count. Cutting towards zero would give
  // 1970-01-01T00:00:00, while rounding down gives the tick before it, as the expected text
  // demands.
  const auto vorEpoche = sys_days(1969y / December / 31) + 23h + 59min + 59s + 999999999ns;
  EXPECT_EQ(Zeitpunkt::AusSystemzeit(vorEpoche).ZuIso(), "1969-12-31T23:59:59.9999999+00:00");
  // Instants beyond the system clock's range are clamped, not wrapped around.
  EXPECT_EQ(Zeitpunkt().Systemzeit(), system_clock::time_point::min());
  EXPECT_EQ(Zeitpunkt(kHoechsteTicks, 0).Systemzeit(), system_clock::time_point::max());
}

TEST(Zeitpunkt, LokaleZeitInDerZeitzoneDesProzesses) {
  {
    // A POSIX rule rather than a zone name, so no time zone database is needed. The sign is
    // reversed there: CET-1 is one hour ahead of UTC. Summer time runs from the last Sunday in
    // March to the last in October, so July adds two hours and January one, which takes 23:30 into
    // the next day.
    const test::Umgebungswert mitteleuropa("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(LokaleZeit(sys_days(2025y / July / 1) + 10h + 500ms), "2025-07-01 12:00:00");
    EXPECT_EQ(LokaleZeit(sys_days(2025y / January / 1) + 23h + 30min), "2025-01-02 00:30:00");
  }
  {
    const test::Umgebungswert utc("TZ", "UTC0");
    EXPECT_EQ(LokaleZeit(sys_days(2025y / March / 1) + 9h + 5min + 7s), "2025-03-01 09:05:07");
    const std::string jetzt = LokaleZeitJetzt();
    ASSERT_EQ(jetzt.size(), 19u) << jetzt;
    for (std::size_t i = 0; i < jetzt.size(); ++i) {
      // The current time is unknown, so only its shape is checked: a 0 in the pattern stands for a
      // digit, other characters must match exactly. The size check above keeps the index inside
      // the pattern.
      const char erwartet = std::string_view("0000-00-00 00:00:00")[i];
      if (erwartet == '0')
        EXPECT_TRUE(jetzt[i] >= '0' && jetzt[i] <= '9') << jetzt;
      else
        EXPECT_EQ(jetzt[i], erwartet) << jetzt;
    }
  }
}

}  // namespace
}  // namespace velmar
