// For the window tests only: the installer window this process shows, read from
// its toolkit's controls and used through them as a user's clicks do. The program
// never calls it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmar::fenster::probe {

// What the open window shows.
struct Bild {
  std::string titel;
  // Every text of the page as shown (a hyperlink as its text), one per line.
  std::string text;
  std::vector<int> knoepfe;  // the identifiers of its buttons
  int prozent = -1;          // the progress bar's percentage; -1 while it runs or without one
};

// The page of the window opened last, while it is open; none otherwise.
std::optional<Bild> Lies();
// Clicks the button of the window opened last; false when it has none such.
bool Klicke(int kennung);
// Closes that window by its close box.
bool SchliesseFenster();

}  // namespace velmar::fenster::probe
