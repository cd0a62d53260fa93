/*
 * Hands a socket from one Sockel to another, leaving -1 behind so that only the new owner closes
 * it.
 */
#include "Testhilfe/Sockel.h"

#include <utility>

namespace velmar::test {

Sockel::Sockel(Sockel&& anderer) noexcept : griff_(std::exchange(anderer.griff_, -1)) {}

Sockel& Sockel::operator=(Sockel&& anderer) noexcept {
  if (this != &anderer) {
    Schliesse();
    griff_ = std::exchange(anderer.griff_, -1);
  }
  return *this;
}

Sockel::~Sockel() { Schliesse(); }

}  // namespace velmar::test
