// The calendar fields of a point in time by the C library's own conversion, so
// that tests check the launcher's time stamps against a reckoning of their own.
#pragma once

#include <ctime>

namespace velmar::test {

inline std::tm UtcTeile(std::time_t t) {
  std::tm teile{};
#ifdef _WIN32
  gmtime_s(&teile, &t);
#else
  gmtime_r(&t, &teile);
#endif
  return teile;
}

// In the process's time zone.
inline std::tm OrtsTeile(std::time_t t) {
  std::tm teile{};
#ifdef _WIN32
  localtime_s(&teile, &t);
#else
  localtime_r(&t, &teile);
#endif
  return teile;
}

}  // namespace velmar::test
