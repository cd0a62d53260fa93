#include "Testhilfe/Umgebung.h"

#include "Plattform/System.h"

namespace velmar::test {

Umgebungswert::Umgebungswert(std::string name, std::optional<std::string> wert)
    : name_(std::move(name)), alt_(system::Umgebung(name_)) {
  SetzeUmgebung(name_, wert);
}

Umgebungswert::~Umgebungswert() {
  try {
    SetzeUmgebung(name_, alt_);
  } catch (const std::exception&) {
    // The value it had cannot come back; the test's own checks have run.
  }
}

}  // namespace velmar::test
