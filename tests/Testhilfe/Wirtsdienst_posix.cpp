/*
 * Forwards each call to a directly started Kind. The destructor is defined here because unique_ptr
 * can delete Prozess only where it is complete.
 */
#include "Testhilfe/Wirtsdienst.h"

#include "Testhilfe/Kind.h"

namespace velmar::test {

struct Wirtsdienst::Prozess {
  Kind kind;
};

Wirtsdienst::Wirtsdienst(const std::vector<std::string>& argumente)
    : prozess_(new Prozess{Kind(Aufruf{.argumente = argumente, .ausgabe = Aufruf::Ausgabe::NurAusgabe})}) {}

Wirtsdienst::~Wirtsdienst() { Beende(); }

bool Wirtsdienst::Laeuft() { return prozess_->kind.Laeuft(); }

void Wirtsdienst::Beende() noexcept { prozess_->kind.Beende(); }

}  // namespace velmar::test
