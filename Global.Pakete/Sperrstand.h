// The answer of a revocation lookup for one certificate.
#pragma once

namespace velmar::pakete {

enum class Sperrstand {
  Gut = 0,        // a usable list of its issuer does not name the certificate
  Gesperrt = 1,   // the list names it
  Unbekannt = 2,  // no usable list
};

}  // namespace velmar::pakete
