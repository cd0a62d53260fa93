/*
 * Forwards each call to a Wirtsprozess, which cannot be copied or moved and is therefore built in
 * place inside the new Prozess.
 */
#include "Testhilfe/Wirtsdienst.h"

#include "Testhilfe/Wirtsprozess.h"

namespace velmar::test {

struct Wirtsdienst::Prozess {
  Wirtsprozess wirt;
};

Wirtsdienst::Wirtsdienst(const std::vector<std::string>& argumente) : prozess_(new Prozess{Wirtsprozess(argumente)}) {}

Wirtsdienst::~Wirtsdienst() { Beende(); }

bool Wirtsdienst::Laeuft() { return prozess_->wirt.Laeuft(); }

void Wirtsdienst::Beende() noexcept { prozess_->wirt.Beende(); }

}  // namespace velmar::test
