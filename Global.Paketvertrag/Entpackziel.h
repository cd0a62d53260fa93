// Where a package check that reads the payload writes it at the same time, so
// that an install inflates every member once: the store offers the package a
// work folder (Paketdatei::EntpackeNach), the check hands each payload member's
// bytes to it as it hashes them, on whichever thread reads that member.
//
// Writing never decides the verdict and never interrupts the check: a member the
// store cannot write (a name it refuses, a full disk) is remembered there and
// reported by the store after the verdict, as if it had unpacked the trusted
// package afterwards. Until the store has a trustworthy verdict, what was written
// lies only in the work folder, which it removes on every other outcome.
#pragma once

#include <cstddef>
#include <memory>
#include <stop_token>

#include "Plattform/ZipArchiv.h"

namespace velmar::aktualisierung {

class Entpackziel {
 public:
  // The bytes of one member, in order; used by one thread.
  class Mitglied {
   public:
    virtual ~Mitglied() = default;
    virtual void Schreibe(const char* daten, std::size_t anzahl) noexcept = 0;
    // The member was read to its end and its CRC held. A writer destroyed
    // without it leaves the member to the store.
    virtual void Fertig() noexcept = 0;
  };

  virtual ~Entpackziel() = default;
  // The writer for a payload member of `archiv` about to be read; nothing when the
  // store takes this member otherwise. Called on several threads at once.
  virtual std::unique_ptr<Mitglied> Beginne(const ZipArchiv& archiv, const ZipArchiv::Eintrag& eintrag) noexcept = 0;
  // Signalled when the store's intake is cancelled: the check stops reading.
  virtual std::stop_token Abbruch() const noexcept = 0;
};

}  // namespace velmar::aktualisierung
