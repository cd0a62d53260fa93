/*
 * Runs nginx as a child process held in prozess_, which stays empty until a start succeeds.
 */
#include "Testhilfe/Nginx.h"

#include "Testhilfe/Kind.h"

namespace velmar::test {

struct Nginx::Prozess {
  Kind kind;
};

// Defined where Prozess is complete, so that the header can own one by its declaration alone.
void Nginx::ProzessEnde::operator()(Prozess* prozess) const noexcept { delete prozess; }

void Nginx::StarteProzess(const std::vector<std::string>& argumente, const std::filesystem::path& ausgabe) {
  prozess_.reset(new Prozess{Kind(Aufruf{.argumente = argumente, .ausgabe = Aufruf::Ausgabe::InDatei, .datei = ausgabe})});
}

bool Nginx::ProzessLaeuft() const { return prozess_ && prozess_->kind.Laeuft(); }

void Nginx::Stoppe() noexcept {
  if (!prozess_) return;
  prozess_->kind.Beende();
  prozess_.reset();
}

}  // namespace velmar::test
