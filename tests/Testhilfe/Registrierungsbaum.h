// A key tree of its own below HKEY_CURRENT_USER for one test, removed with
// everything in it at the end; and the tree's content as text, to compare whole
// registrations. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace velmar::test {

class Registrierungsbaum {
 public:
  Registrierungsbaum();
  ~Registrierungsbaum();
  Registrierungsbaum(const Registrierungsbaum&) = delete;
  Registrierungsbaum& operator=(const Registrierungsbaum&) = delete;

  // "Software\VelmarTests\{prozess}-{nummer}".
  const std::string& Pfad() const { return pfad_; }
  std::string operator/(std::string_view unten) const { return pfad_ + "\\" + std::string(unten); }

 private:
  std::string pfad_;
};

// Every key below the path (relative to it, sorted) with its values as
// "name: type = value" lines; "(fehlt)" when the key is missing.
std::string Registrierungsinhalt(const std::string& pfad);

}  // namespace velmar::test
