// The system's handle inside a Deskriptor, for the platform's own code only: no
// file outside Plattform/ includes this header.
#pragma once

#include <cstdint>

#include "Plattform/Deskriptor.h"

namespace velmar::dateien {

struct Griffzugang {
  static std::intptr_t Griff(const Deskriptor& d) noexcept { return d.griff_; }
  // Takes over the handle (Deskriptor::Ungueltig when the system gave none).
  static Deskriptor Von(std::intptr_t griff) noexcept {
    Deskriptor d;
    d.griff_ = griff;
    return d;
  }
  // Gives up ownership; the caller closes the handle.
  static std::intptr_t Freigeben(Deskriptor& d) noexcept {
    const std::intptr_t griff = d.griff_;
    d.griff_ = Deskriptor::Ungueltig;
    return griff;
  }
  // `nach`, a second handle of the open file of `von`, is watched as `von` is.
  static void TeileWache(const Deskriptor& von, Deskriptor& nach) noexcept { nach.wache_ = von.wache_; }
  static constexpr std::intptr_t Ungueltig = Deskriptor::Ungueltig;
};

}  // namespace velmar::dateien
