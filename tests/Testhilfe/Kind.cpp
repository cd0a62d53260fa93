/*
 * Lends tests the number of a process that is gone and of one that stays, both by starting the
 * test product.
 */
#include "Testhilfe/Kind.h"

#include "Testhilfe/Testprodukt.h"

namespace velmar::test {

long BeendeterProzess() {
  Kind kind(Aufruf{.argumente = {Testprodukt().string(), "--code", "0"}});
  // Taken before Warte, which sets the number to -1.
  const long nummer = kind.Nummer();
  kind.Warte();
  return nummer;
}

long LaufenderProzess() {
  static Kind kind(Aufruf{.argumente = {Testprodukt().string(), "--warte", "600000"}});
  return kind.Nummer();
}

}  // namespace velmar::test
