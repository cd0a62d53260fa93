// What the user set up for the network outside this system: a proxy and the
// trusted root certificates, where the system keeps them apart from what
// libcurl reads itself.
#pragma once

#include <optional>
#include <string>

namespace velmar::netz {

struct Proxy {
  std::string adresse;    // "host:port"
  std::string ausnahmen;  // host names and domains reached directly, comma-separated
};

// The fixed proxy of the user's system settings (Windows); automatic
// configuration scripts are not followed. Nothing on Linux, where libcurl reads
// https_proxy and no_proxy itself, nor when such a variable is set.
std::optional<Proxy> ProxyDesNutzers();

// True where TLS peers are checked against the system's certificate store
// rather than a CA file (Windows).
bool NutztSystemzertifikate() noexcept;

}  // namespace velmar::netz
