#include "Testhilfe/Nginx.h"

#include <stdexcept>

#include "Testhilfe/Wirtsprozess.h"

namespace velmar::test {

// The host's nginx (Wine), ended as the POSIX one: SIGTERM, SIGKILL after a while.
struct Nginx::Prozess {
  Wirtsprozess wirt;
};

void Nginx::ProzessEnde::operator()(Prozess* prozess) const noexcept { delete prozess; }

// nginx's output goes with the host process's own files; `ausgabe` is for POSIX.
void Nginx::StarteProzess(const std::vector<std::string>& argumente, const std::filesystem::path&) {
  if (auto fehlt = WirtsprogrammeFehlen()) throw std::runtime_error(*fehlt);
  prozess_.reset(new Prozess{Wirtsprozess(argumente)});
}

bool Nginx::ProzessLaeuft() const { return prozess_ && prozess_->wirt.Laeuft(); }

void Nginx::Stoppe() noexcept {
  if (!prozess_) return;
  prozess_->wirt.Beende();
  prozess_.reset();
}

}  // namespace velmar::test
