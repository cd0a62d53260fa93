#include "Testhilfe/Umgebung.h"

#include <stdlib.h>
#include <time.h>

#include <stdexcept>

#include "Plattform/Text.h"

namespace velmar::test {

namespace {

std::wstring Breit(const std::string& utf8) {
  const std::u16string t = text::ZuUtf16(utf8);
  return std::wstring(t.begin(), t.end());
}

}  // namespace

// The C runtime's copy and the process's own block both: _wputenv_s changes the two.
void SetzeUmgebung(const std::string& name, const std::optional<std::string>& wert) {
  if (_wputenv_s(Breit(name).c_str(), wert ? Breit(*wert).c_str() : L"") != 0)
    throw std::runtime_error("_wputenv_s " + name);
  if (name == "TZ") _tzset();
}

}  // namespace velmar::test
