// A host program that a test keeps running beside it, a server of its own: started
// directly on POSIX (Kind), through the host's shell under Wine (Wirtsprozess),
// with its output left alone. Ended as Kind::Beende ends a program, at the latest
// when the object goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace velmar::test {

class Wirtsdienst {
 public:
  // argumente[0] is a program name looked up on the (host's) PATH.
  explicit Wirtsdienst(const std::vector<std::string>& argumente);
  ~Wirtsdienst();
  Wirtsdienst(const Wirtsdienst&) = delete;
  Wirtsdienst& operator=(const Wirtsdienst&) = delete;

  bool Laeuft();
  void Beende() noexcept;

 private:
  struct Prozess;
  std::unique_ptr<Prozess> prozess_;
};

}  // namespace velmar::test
