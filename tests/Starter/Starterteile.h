// The launcher's parts on one environment of their own, as the commands hold them:
// for the tests that drive a part without going through a command.
#pragma once

#include <utility>

#include "Starter/Fassungslader.h"
#include "Starter/Produktablage.h"
#include "Starter/Produktanmeldung.h"
#include "Starter/Produktsperren.h"
#include "Starter/Produktsymbole.h"
#include "Starter/Quellwahl.h"
#include "Starter/Startaufsicht.h"
#include "Starter/Startereinrichtung.h"
#include "Starter/Starterprotokoll.h"
#include "Starter/Starterumgebung.h"

namespace velmar::starter {

struct Starterteile {
  explicit Starterteile(Starterumgebung u) : umgebung(std::move(u)) {}
  // The parts refer to this environment: a copy would refer to the original's.
  Starterteile(const Starterteile&) = delete;
  Starterteile& operator=(const Starterteile&) = delete;

  const Starterumgebung umgebung;
  const Starterprotokoll protokoll{umgebung};
  const Produktablage ablagen{umgebung};
  const Produktsperren sperren{umgebung};
  const Produktsymbole symbole{umgebung};
  const Quellwahl quellwahl{umgebung};
  const Fassungslader lader{umgebung};
  const Startaufsicht aufsicht{umgebung};
  const Produktanmeldung anmeldung{umgebung};
  const Startereinrichtung einrichtung{umgebung};
};

}  // namespace velmar::starter
