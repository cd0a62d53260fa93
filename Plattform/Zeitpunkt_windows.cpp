/*
 * Formats a system clock time as local time at whole seconds, using the C runtime's time zone
 * conversion.
 */
#include <time.h>

#include <cstdio>

#include "Plattform/Zeitpunkt.h"

namespace velmar {

std::string LokaleZeit(std::chrono::system_clock::time_point t) {
  const std::time_t sekunden = std::chrono::system_clock::to_time_t(t);
  std::tm teile{};
  // A time the runtime cannot convert yields a fixed text of the same form.
  if (localtime_s(&teile, &sekunden) != 0) return "0001-01-01 00:00:00";
  char text[64];
  const int laenge =
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", teile.tm_year + 1900,
                    teile.tm_mon + 1, teile.tm_mday, teile.tm_hour, teile.tm_min, teile.tm_sec);
  return std::string(text, static_cast<std::size_t>(laenge));
}

}  // namespace velmar
