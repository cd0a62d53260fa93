// The verified facts of an RFC 3161 time-stamp token.
#pragma once

#include <vector>

#include "Global.Zertifikate/OpenSsl.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::pakete {

struct Zeitstempeltoken {
  Zeitpunkt Zeit;                                   // genTime, UTC offset 0
  zertifikate::Zertifikat Stelle;                   // the authority's certificate, the token's signer
  std::vector<zertifikate::Zertifikat> Zertifikate; // all the token carries, in token order
};

}  // namespace velmar::pakete
