#include "Global.Zertifikate/Zeitumrechnung.h"

#include <chrono>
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
  if (ticks % TicksJeSekunde < 0) --sekunden;
  return sekunden;
}

Zeitpunkt AusUnixSekunden(std::int64_t sekunden) {
  return Zeitpunkt(EpochenTicks + sekunden * TicksJeSekunde, 0);
}

ASN1_TIME* AlsAsn1Zeit(const Zeitpunkt& zeit) {
  ASN1_TIME* ergebnis = ASN1_TIME_set(nullptr, static_cast<std::time_t>(UnixSekunden(zeit)));
  if (ergebnis == nullptr) WirfOpenSsl("ASN1_TIME_set");
  return ergebnis;
}

std::optional<Zeitpunkt> AusAsn1Zeit(const ASN1_TIME* zeit) {
  std::tm tm{};
  if (zeit == nullptr || ASN1_TIME_to_tm(zeit, &tm) != 1) return std::nullopt;
  using namespace std::chrono;
  year_month_day tag{year(tm.tm_year + 1900), month(static_cast<unsigned>(tm.tm_mon + 1)),
                     day(static_cast<unsigned>(tm.tm_mday))};
  std::int64_t sekunden = sys_days(tag).time_since_epoch().count() * 86'400LL + tm.tm_hour * 3'600LL +
                          tm.tm_min * 60LL + tm.tm_sec;
  return AusUnixSekunden(sekunden);
}

}  // namespace velmar::zertifikate
