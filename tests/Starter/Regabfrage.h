// The registry as the system's own tool shows it: "reg export" of a key below
// HKEY_CURRENT_USER (under Wine the host's "wine reg export"), in the text form of Registrierungsinhalt (Testhilfe/
// Registrierungsbaum.h), so that what the launcher wrote is read back by a program
// that shares no code with it. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace velmar::test {

// "(fehlt)" when the key is missing.
std::string RegAbfrage(const std::string& pfad);

// The exported file of "reg export HKCU\{pfad}" (as UTF-8) in that form: keys relative to `pfad`,
// components in order, values sorted by name; REG_NONE with data shows the data.
std::string AlsInhalt(std::string_view ausgabe, const std::string& pfad);

}  // namespace velmar::test
