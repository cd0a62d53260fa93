// What this process has used so far, for benchmarks that measure themselves.
#pragma once

namespace velmar::test {

// Processor time in user and system mode, in seconds.
double CpuSekunden();
// Peak resident memory, in MiB.
double SpitzeMiB();

}  // namespace velmar::test
