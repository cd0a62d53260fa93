#include "Plattform/Fehlermeldung.h"

#include <ostream>

namespace velmar {

std::ostream& operator<<(std::ostream& aus, const Fehlermeldung& meldung) {
  if (meldung.Gut()) return aus << "keine Fehlermeldung";
  return aus << "„" << meldung.Text() << "“";
}

}  // namespace velmar
