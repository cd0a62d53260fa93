// What the counted point of the fault seam needs from each system (Naht_posix.cpp,
// Naht_windows.cpp). For Plattform/Naht.cpp only.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Plattform/Fehlernaht.h"

namespace velmar::naht::intern {

// Whether this system has an error of its own for a file in use.
extern const bool MitBelegt;
// The variable's value, removed from the environment of this process and of the
// programs it starts.
std::optional<std::string> NimmUmgebung(const char* name);
// The system's error code of an error outcome.
int Systemcode(fehlernaht::Ausgang ausgang) noexcept;
// The system's text of an error code.
std::string Systemtext(int code);
// Appends the line to the trace file with one write, itself not counted.
void HaengeUngezaehltAn(const std::filesystem::path& datei, std::string_view zeile) noexcept;
// Ends the process at once: no destructor, no atexit handler, no flush.
[[noreturn]] void EndeSofort(int code) noexcept;

}  // namespace velmar::naht::intern
