// Instants to and from ASN.1 times (UTCTime for 1950 to 2049, else
// GeneralizedTime, as RFC 5280 asks).
#pragma once

#include <openssl/asn1.h>

#include <cstdint>
#include <optional>

#include "Plattform/Zeitpunkt.h"

namespace velmar::zertifikate {

// Seconds since 1970-01-01 UTC, rounded down to the second.
std::int64_t UnixSekunden(const Zeitpunkt& zeit) noexcept;
Zeitpunkt AusUnixSekunden(std::int64_t sekunden);

// A new ASN1_TIME (owned by the caller) at the second of `zeit`.
ASN1_TIME* AlsAsn1Zeit(const Zeitpunkt& zeit);
// The instant of an ASN.1 time (UTC offset 0); nothing when it does not decode.
std::optional<Zeitpunkt> AusAsn1Zeit(const ASN1_TIME* zeit);

}  // namespace velmar::zertifikate
