#include "Testhilfe/Zustandsbild.h"

namespace velmar::test::intern {

void NimmRegistrierung(const std::string&, std::map<std::string, std::string>&) {}

}  // namespace velmar::test::intern
