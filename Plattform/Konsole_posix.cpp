#include "Plattform/Konsole.h"

namespace velmar {

// A POSIX process inherits its standard streams from the caller and a terminal
// takes UTF-8 as it comes: nothing to attach, no code page to switch.
void Konsole::AnAufrufer() {}

}  // namespace velmar
