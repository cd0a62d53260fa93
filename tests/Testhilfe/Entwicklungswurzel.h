// The development root of the build tree with its private key, for tests that
// sign with the built-in root. Only for test programs that link the
// certificate helpers; in a build with a maker's root there is none.
#pragma once

#include <optional>

#include "Entwicklungswurzel.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {

inline std::optional<zertifikate::Ausweis> Entwicklungswurzel() {
  if (!entwicklung::HatWurzelSchluessel) return std::nullopt;
  using zertifikate::Zertifikatsbauer;
  return zertifikate::Ausweis{Zertifikatsbauer::LiesDer(Lies(entwicklung::WurzelZertifikat)),
                              *Zertifikatsbauer::LiesSchluessel(Lies(entwicklung::WurzelSchluessel))};
}

}  // namespace velmar::test
