// Drives the installer window of this process as a user does: waits for a page,
// reads it, presses its buttons, photographs the screen. The same on every system;
// the window is read and used through its toolkit's own controls.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "Plattform/Fensterprobe.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::test {

using Seitenbild = fenster::probe::Bild;


// The page, once the window shows one for which `passt` holds; none after `frist`.
std::optional<Seitenbild> WarteAufSeite(const std::function<bool(const Seitenbild&)>& passt,
                                        std::chrono::milliseconds frist = std::chrono::seconds(20));
// True once the window is gone (or was never there).
bool WarteAufZu(std::chrono::milliseconds frist = std::chrono::seconds(20));

// Presses the button once a page with it is up; false when none came.
bool Druecke(int kennung);
// Closes the window by its close box.
bool SchliesseFenster();

// True when the page has the button.
bool HatKnopf(const Seitenbild& seite, int kennung);
// True when the page's text holds `teil`.
bool Zeigt(const Seitenbild& seite, const std::string& teil);

// "windows" or "linux": the first word of every screenshot's name.
std::string Systemname();
// Photographs the screen as "{Systemname}-{name}.png" once the window has drawn
// its page (more than a handful of colours): the number of colours, 0 after 10 s.
int Foto(const std::string& name);

}  // namespace velmar::test
