/*
 * Represents an instant as UTC ticks plus an offset in minutes and converts it to and from the
 * system clock and ISO text. AusIso walks the text with small readers that share one position,
 * each moving it past what it accepted, and then turns the local fields into UTC ticks; ZuIso
 * rebuilds the local clock time from them. The constructor rejects values out of range, so the
 * code here checks or clamps first: AusIso with TicksGueltig, AusSystemzeit with its own bounds,
 * operator+ with Begrenzt.
 */
#include "Plattform/Zeitpunkt.h"

#include <cstdint>
#include <cstdio>

#include "Plattform/Fehler.h"

namespace velmar {
namespace {

namespace chr = std::chrono;

constexpr std::int64_t kTicksProSekunde = 10'000'000;
constexpr std::int64_t kTicksProMinute = 60 * kTicksProSekunde;
constexpr std::int64_t kTicksProTag = 24 * 60 * kTicksProMinute;
// 9999-12-31T23:59:59.9999999, the last representable instant.
constexpr std::int64_t kHoechsteTicks = 3'155'378'975'999'999'999;
// Days and ticks from 0001-01-01 to 1970-01-01.
constexpr std::int64_t kTageBisEpoche = 719'162;
// Comes to 621,355,968,000,000,000 ticks; adding it moves a count from the 1970 epoch of the
// system clock to the year 1 epoch of utcTicks_.
constexpr std::int64_t kTicksBisEpoche = kTageBisEpoche * kTicksProTag;
constexpr std::int32_t kHoechsterOffset = 14 * 60;

bool OffsetGueltig(std::int64_t minuten) noexcept {
  return minuten >= -kHoechsterOffset && minuten <= kHoechsterOffset;
}

// UTC ticks for which both the UTC and the local clock time are representable.
bool TicksGueltig(std::int64_t utcTicks, std::int32_t offsetMinuten) noexcept {
  const std::int64_t lokal = utcTicks + offsetMinuten * kTicksProMinute;
  return utcTicks >= 0 && utcTicks <= kHoechsteTicks && lokal >= 0 && lokal <= kHoechsteTicks;
}

// Moves UTC ticks to the nearest value that TicksGueltig accepts for this offset. A positive
// offset lowers the upper bound, a negative one raises the lower bound: at -60 minutes the
// smallest result is 36,000,000,000 ticks, where the local clock reads midnight of 0001-01-01.
std::int64_t Begrenzt(std::int64_t utcTicks, std::int32_t offsetMinuten) noexcept {
  const std::int64_t verschiebung = offsetMinuten * kTicksProMinute;
  const std::int64_t unten = verschiebung < 0 ? -verschiebung : 0;
  const std::int64_t oben = verschiebung > 0 ? kHoechsteTicks - verschiebung : kHoechsteTicks;
  return utcTicks < unten ? unten : (utcTicks > oben ? oben : utcTicks);
}

// Reads exactly `anzahl` ASCII digits at text[i].
bool Ziffern(std::string_view text, std::size_t& i, std::size_t anzahl, int& wert) noexcept {
  // The first test keeps the unsigned subtraction from wrapping.
  if (i > text.size() || text.size() - i < anzahl) return false;
  wert = 0;
  for (std::size_t k = 0; k < anzahl; ++k) {
    const char c = text[i + k];
    if (c < '0' || c > '9') return false;
    wert = wert * 10 + (c - '0');
  }
  i += anzahl;
  return true;
}

// Leaves i alone on a mismatch, so callers can probe for an optional character.
bool Zeichen(std::string_view text, std::size_t& i, char c) noexcept {
  if (i >= text.size() || text[i] != c) return false;
  ++i;
  return true;
}

// The fraction of a second after the '.': up to 16 digits, of which the first
// seven count and the rest are cut off (as round-trip readers elsewhere do).
bool Bruchteil(std::string_view text, std::size_t& i, std::int64_t& ticks) noexcept {
  constexpr std::size_t kHoechstensZiffern = 16;
  const std::size_t anfang = i;
  ticks = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (i - anfang < 7) ticks = ticks * 10 + (text[i] - '0');
    ++i;
  }
  const std::size_t anzahl = i - anfang;
  if (anzahl == 0 || anzahl > kHoechstensZiffern) return false;
  // Scales a short fraction to ticks: "5" is multiplied by ten six times and gives 5,000,000, half
  // a second.
  for (std::size_t k = anzahl; k < 7; ++k) ticks *= 10;
  return true;
}

bool Offset(std::string_view text, std::size_t& i, std::int32_t& minuten) noexcept {
  minuten = 0;
  if (i == text.size() || Zeichen(text, i, 'Z')) return true;
  int vorzeichen = 0;
  if (Zeichen(text, i, '+')) {
    vorzeichen = 1;
  } else if (Zeichen(text, i, '-')) {
    vorzeichen = -1;
  } else {
    return false;
  }
  int stunden = 0, minute = 0;
  if (!Ziffern(text, i, 2, stunden) || !Zeichen(text, i, ':') || !Ziffern(text, i, 2, minute)) return false;
  if (minute > 59) return false;
  // The sign covers hours and minutes together: "-05:30" gives -330. "+14:30" gives 870, which is
  // above 840 and refused.
  minuten = vorzeichen * (stunden * 60 + minute);
  return OffsetGueltig(minuten);
}

}  // namespace

Zeitpunkt::Zeitpunkt(std::int64_t utcTicks, std::int32_t offsetMinuten)
    : utcTicks_(utcTicks), offsetMinuten_(offsetMinuten) {
  if (!OffsetGueltig(offsetMinuten)) WirfArgument("offsetMinuten");
  if (!TicksGueltig(utcTicks, offsetMinuten)) WirfArgument("utcTicks");
}

Zeitpunkt Zeitpunkt::JetztUtc() { return AusSystemzeit(chr::system_clock::now()); }

Zeitpunkt Zeitpunkt::AusSystemzeit(chr::system_clock::time_point t) {
  // Rounds towards the past, also before 1970, where a plain cast would round towards zero and
  // give a later tick.
  const auto seitEpoche = chr::floor<Dauer>(t.time_since_epoch()).count();
  const std::int64_t grenze = kHoechsteTicks - kTicksBisEpoche;
  const std::int64_t geklemmt =
      seitEpoche < -kTicksBisEpoche ? -kTicksBisEpoche : (seitEpoche > grenze ? grenze : seitEpoche);
  return Zeitpunkt(geklemmt + kTicksBisEpoche, 0);
}

chr::system_clock::time_point Zeitpunkt::Systemzeit() const {
  using Punkt = chr::system_clock::time_point;
  const Dauer seitEpoche(utcTicks_ - kTicksBisEpoche);
  // Compared in ticks before the cast, since a finer system clock covers fewer years and the cast
  // could overflow. floor and ceil round the limits inwards, so whatever passes both tests fits.
  if (seitEpoche > chr::floor<Dauer>(Punkt::max().time_since_epoch())) return Punkt::max();
  if (seitEpoche < chr::ceil<Dauer>(Punkt::min().time_since_epoch())) return Punkt::min();
  return Punkt(chr::duration_cast<Punkt::duration>(seitEpoche));
}

std::optional<Zeitpunkt> Zeitpunkt::AusIso(std::string_view text) {
  std::size_t i = 0;
  int jahr = 0, monat = 0, tag = 0;
  if (!Ziffern(text, i, 4, jahr) || !Zeichen(text, i, '-') || !Ziffern(text, i, 2, monat) ||
      !Zeichen(text, i, '-') || !Ziffern(text, i, 2, tag))
    return std::nullopt;
  const chr::year_month_day datum{chr::year(jahr), chr::month(static_cast<unsigned>(monat)),
                                  chr::day(static_cast<unsigned>(tag))};
  // The calendar type accepts the year 0, which lies before tick 0. ok() refuses days such as
  // 2023-02-29 before they reach sys_days.
  if (jahr < 1 || !datum.ok()) return std::nullopt;
  std::int64_t lokal = (chr::sys_days(datum).time_since_epoch().count() + kTageBisEpoche) * kTicksProTag;
  std::int32_t offset = 0;
  if (i < text.size()) {
    int stunde = 0, minute = 0, sekunde = 0;
    std::int64_t bruchteil = 0;
    if (!Zeichen(text, i, 'T') || !Ziffern(text, i, 2, stunde) || !Zeichen(text, i, ':') ||
        !Ziffern(text, i, 2, minute))
      return std::nullopt;
    if (Zeichen(text, i, ':')) {
      if (!Ziffern(text, i, 2, sekunde)) return std::nullopt;
      if (Zeichen(text, i, '.') && !Bruchteil(text, i, bruchteil)) return std::nullopt;
    }
    if (stunde > 23 || minute > 59 || sekunde > 59) return std::nullopt;
    // Trailing text after a complete offset makes the whole input invalid.
    if (!Offset(text, i, offset) || i != text.size()) return std::nullopt;
    lokal +=
        stunde * 60 * kTicksProMinute + minute * kTicksProMinute + sekunde * kTicksProSekunde + bruchteil;
  }
  // A clock ahead of UTC shows a later time, so the offset is subtracted: 00:30 at +01:00 is 23:30
  // UTC of the day before.
  const std::int64_t utc = lokal - offset * kTicksProMinute;
  // "0001-01-01T00:00+01:00" has valid fields but falls an hour before tick 0; it must be caught
  // here, as the constructor treats it as a programming error.
  if (!TicksGueltig(utc, offset)) return std::nullopt;
  return Zeitpunkt(utc, offset);
}

std::string Zeitpunkt::ZuIso() const {
  // The constructor guarantees that this is not negative, so the division and remainder below
  // split it correctly into day and time of day.
  const std::int64_t lokal = utcTicks_ + offsetMinuten_ * kTicksProMinute;
  const chr::year_month_day datum{chr::sys_days(chr::days(lokal / kTicksProTag - kTageBisEpoche))};
  const std::int64_t imTag = lokal % kTicksProTag;
  const auto sekunden = imTag / kTicksProSekunde;
  char text[48];
  int laenge = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d",
                             static_cast<int>(datum.year()), static_cast<unsigned>(datum.month()),
                             static_cast<unsigned>(datum.day()), static_cast<int>(sekunden / 3600),
                             static_cast<int>(sekunden / 60 % 60), static_cast<int>(sekunden % 60));
  std::string ergebnis(text, static_cast<std::size_t>(laenge));
  if (const std::int64_t bruchteil = imTag % kTicksProSekunde; bruchteil != 0) {
    std::snprintf(text, sizeof text, ".%07lld", static_cast<long long>(bruchteil));
    // The fraction is not zero here, so the loop stops at a digit at the latest and never strips
    // the point: ".5000000" becomes ".5".
    std::string_view ziffern(text);
    while (ziffern.back() == '0') ziffern.remove_suffix(1);
    ergebnis += ziffern;
  }
  // Sign and magnitude are written separately, because -30 / 60 is 0 and would lose the minus.
  const std::int32_t betrag = offsetMinuten_ < 0 ? -offsetMinuten_ : offsetMinuten_;
  laenge = std::snprintf(text, sizeof text, "%c%02d:%02d", offsetMinuten_ < 0 ? '-' : '+', betrag / 60,
                         betrag % 60);
  ergebnis.append(text, static_cast<std::size_t>(laenge));
  return ergebnis;
}

Zeitpunkt Zeitpunkt::operator+(Dauer d) const {
  // Saturating, so that a deadline computed from a stored instant near the ends
  // of the calendar never overflows.
  const std::int64_t n = d.count();
  std::int64_t summe;
  // Tested by subtraction, since the sum itself could overflow.
  if (n > 0 && utcTicks_ > kHoechsteTicks - n) {
    summe = kHoechsteTicks;
  } else if (n < 0 && utcTicks_ + n < 0) {
    summe = 0;
  } else {
    summe = utcTicks_ + n;
  }
  // The sum is within the UTC range, but the local time may not be, and the constructor would
  // reject that.
  return Zeitpunkt(Begrenzt(summe, offsetMinuten_), offsetMinuten_);
}

Zeitpunkt Zeitpunkt::operator-(Dauer d) const {
  // INT64_MIN has no positive counterpart. The maximum is one tick less, but it exceeds the whole
  // calendar, so the result saturates either way.
  if (d.count() == INT64_MIN) return *this + Dauer::max();
  return *this + Dauer(-d.count());
}

std::string LokaleZeitJetzt() { return LokaleZeit(chr::system_clock::now()); }

}  // namespace velmar
