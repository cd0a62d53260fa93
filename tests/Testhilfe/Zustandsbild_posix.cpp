/*
 * Empty registry functions for systems without one, so that callers need no platform test.
 */
#include "Testhilfe/Zustandsbild.h"

namespace velmar::test {

namespace intern {
void NimmRegistrierung(const std::string&, std::map<std::string, std::string>&) {}
}  // namespace intern

void StelleRegistrierungHer(const Zustandsbild&) {}

}  // namespace velmar::test
