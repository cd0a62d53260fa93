/*
 * Both figures come from getrusage for the whole process, converted to seconds and MiB.
 */
#include "Testhilfe/Verbrauch.h"

#include <sys/resource.h>

namespace velmar::test {

double CpuSekunden() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double SpitzeMiB() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  // Linux reports KiB here: 2048 gives 2.0.
  return static_cast<double>(r.ru_maxrss) / 1024.0;
}

}  // namespace velmar::test
