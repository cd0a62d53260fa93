/*
 * Expects creating, looking up and deleting a registry key to throw a Fehler of kind
 * UngueltigeOperation on a system without a registry, where even a lookup must not just come back
 * empty.
 */
#include "Plattform/Registrierung.h"

#include <gtest/gtest.h>

#include "Plattform/Fehler.h"

namespace velmar::registrierung {
namespace {

TEST(Registrierung, AndereSystemeHabenKeine) {
  // The unary plus turns each lambda into a function pointer, so the list has one element type.
  for (const auto& aufruf : {+[] { Schluessel::Benutzer("Software\\Velmar"); },
                             +[] { Schluessel::MaschineFallsDa("Software\\Classes\\.txt"); },
                             +[] { Schluessel::LoescheBenutzerBaum("Software\\Velmar"); }}) {
    try {
      aufruf();
      ADD_FAILURE() << "kein Fehler";
    } catch (const Fehler& f) {
      EXPECT_EQ(f.Art(), Fehlerart::UngueltigeOperation);
    }
  }
}

}  // namespace
}  // namespace velmar::registrierung
