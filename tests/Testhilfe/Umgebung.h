// One variable of this process's environment set (or removed) for the life of
// the object, and restored after it. A changed TZ counts at once for the C
// library's local time. The environment belongs to the whole process: only for
// tests that start no threads meanwhile.
#pragma once

#include <optional>
#include <string>

namespace velmar::test {

class Umgebungswert {
 public:
  // Nothing as `wert` removes the variable.
  Umgebungswert(std::string name, std::optional<std::string> wert);
  ~Umgebungswert();
  Umgebungswert(const Umgebungswert&) = delete;
  Umgebungswert& operator=(const Umgebungswert&) = delete;

 private:
  std::string name_;
  std::optional<std::string> alt_;
};

// Sets the variable now (nothing: removes it); std::runtime_error when the system refuses.
void SetzeUmgebung(const std::string& name, const std::optional<std::string>& wert);

}  // namespace velmar::test
