#include "Plattform/Netzumgebung.h"

namespace velmar::netz {

// libcurl reads the usual environment variables and OpenSSL its CA file.
std::optional<Proxy> ProxyDesNutzers() { return std::nullopt; }
bool NutztSystemzertifikate() noexcept { return false; }

}  // namespace velmar::netz
