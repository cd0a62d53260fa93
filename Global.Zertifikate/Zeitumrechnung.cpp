/*
 * Converts between 100-nanosecond ticks counted from the year 1, Unix seconds and ASN1_TIME. Both
 * directions go through whole Unix seconds, so a fraction of a second is lost on the way to ASN.1
 * and does not come back.
 */
#include "Global.Zertifikate/Zeitumrechnung.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "Global.Zertifikate/OpenSsl.h"

namespace velmar::zertifikate {

namespace {
// 0001-01-01 to 1970-01-01 in 100-nanosecond ticks.
constexpr std::int64_t EpochenTicks = 621'355'968'000'000'000;
constexpr std::int64_t TicksJeSekunde = 10'000'000;
}  // namespace

std::int64_t UnixSekunden(const Zeitpunkt& zeit) noexcept {
  std::int64_t ticks = zeit.UtcTicks() - EpochenTicks;
  std::int64_t sekunden = ticks / TicksJeSekunde;
  // Division truncates toward zero, which would round times before 1970 up. One tick before the
  // epoch gives 0 with remainder -1, and is corrected to second -1.
  if (ticks % TicksJeSekunde < 0) --sekunden;
  return sekunden;
}

Zeitpunkt AusUnixSekunden(std::int64_t sekunden) {
  return Zeitpunkt(EpochenTicks + sekunden * TicksJeSekunde, 0);
}

// From the calendar date itself, not through a time_t: ASN1_TIME_set converts
// with the C library's gmtime, which on Windows refuses every time before 1970
// and after 3000. ASN1_TIME_set_string_X509 chooses the type as RFC 5280 asks.
ASN1_TIME* AlsAsn1Zeit(const Zeitpunkt& zeit) {
  using namespace std::chrono;
  const sys_seconds sekunden{seconds(UnixSekunden(zeit))};
  // Rounding down keeps the time of day non-negative: second -1 becomes 1969-12-31, 23:59:59.
  const sys_days tag = floor<days>(sekunden);
  const year_month_day datum(tag);
  const hh_mm_ss uhrzeit(sekunden - tag);
  char text[32];
  // The year has four digits here in every case, as in 20250307090500Z; the X509 setter shortens
  // it where UTCTime applies.
  std::snprintf(text, sizeof text, "%04d%02u%02u%02d%02d%02dZ", static_cast<int>(datum.year()),
                static_cast<unsigned>(datum.month()), static_cast<unsigned>(datum.day()),
                static_cast<int>(uhrzeit.hours().count()), static_cast<int>(uhrzeit.minutes().count()),
                static_cast<int>(uhrzeit.seconds().count()));
  Asn1ZeitZeiger ergebnis(ASN1_TIME_new());
  if (ergebnis == nullptr || ASN1_TIME_set_string_X509(ergebnis.get(), text) != 1)
    WirfOpenSsl("ASN1_TIME_set_string_X509");
  return ergebnis.release();
}

std::optional<Zeitpunkt> AusAsn1Zeit(const ASN1_TIME* zeit) {
  std::tm tm{};
  // OpenSSL reads a null time as the current one, so null has to be caught first.
  if (zeit == nullptr || ASN1_TIME_to_tm(zeit, &tm) != 1) return std::nullopt;
  using namespace std::chrono;
  // tm counts years from 1900 and months from 0: January 2024 arrives as 124 and 0.
  year_month_day tag{year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)),
                     day(static_cast<unsigned>(tm.tm_mday))};
  std::int64_t sekunden = sys_days(tag).time_since_epoch().count() * 86'400LL + tm.tm_hour * 3'600LL +
                          tm.tm_min * 60LL + tm.tm_sec;
  return AusUnixSekunden(sekunden);
}

}  // namespace velmar::zertifikate
