// The installer window: one page at a time in a window of the system's own
// toolkit, the task dialog of the Windows Common Controls (version 6, which the
// program's application manifest asks for) on Windows, a GTK 3 window elsewhere
// (loaded at run time, so the launcher starts, and every command works, on machines
// without it).
//
// The window runs on a thread of its own, which runs the toolkit and calls back
// (`Meldungen`); other threads change its page and wake it to draw, and never wait
// for a drawing. A page says what it shows; how each toolkit lays it out is its own.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::fenster {

// The buttons every system names itself (the task dialog's common buttons); own
// buttons take other identifiers.
inline constexpr int Abbrechen = 2;   // Cancel; Escape and the window's close box report it too
inline constexpr int Schliessen = 8;  // Close

enum class Symbol { Information, Fehler };

struct Knopf {
  int kennung = 0;
  std::string text;  // empty for Abbrechen and Schliessen, which the system names
};

// One page. `inhalt` and `einzelheiten` are plain text with hyperlinks written as
// <a href="{ziel}">{text}</a>; every toolkit shows the rest as it stands.
struct Seite {
  std::string titel{};
  std::string anweisung{};
  std::string inhalt{};
  std::optional<std::string> einzelheiten{};  // under "Einzelheiten zeigen" / "Einzelheiten verbergen"
  Symbol symbol = Symbol::Information;
  bool fortschritt = false;   // a progress bar, running until `Zeichenflaeche::LaufbalkenAus`
  std::vector<Knopf> knoepfe{};  // in order; the first is the default button
};

struct Zustand;

// The drawing on the window's page, handed to `Meldungen::abgleich` on the window's thread.
class Zeichenflaeche {
 public:
  // The running bar stops and shows a percentage from now on.
  void LaufbalkenAus();
  // The bar's percentage, 0 to 100.
  void Balkenstand(int prozent);
  // The page's content text.
  void Inhalt(const std::string& text);

 private:
  friend struct Zustand;
  explicit Zeichenflaeche(Zustand& zustand) : zustand_(zustand) {}
  Zustand& zustand_;
};

// What the window reports, each on the window's thread.
struct Meldungen {
  std::function<void(int kennung)> knopf;         // a button was clicked; the window then closes
  std::function<void(const std::string&)> link;  // the target of a clicked hyperlink
  std::function<void(Zeichenflaeche&)> abgleich;  // the window was woken (`Wecke`) to draw
};

class Fenster {
 public:
  // The longest a closing window is waited for at disposal.
  static constexpr std::chrono::seconds Schliesszeit{5};

  // True when this system shows the installer in a window: on Windows always (a
  // system without the task dialog shows nothing, and says nothing); elsewhere
  // when a graphical session is there (WAYLAND_DISPLAY or DISPLAY) and GTK could be
  // loaded and connect to it. The first call decides for the process.
  static bool Verfuegbar();
  // How the window names itself in messages on the error stream: "Aufgabendialog"
  // on Windows, "Fenster" elsewhere.
  static std::string_view Name();
  // True once the connection to the display has broken off (the X server ended, the
  // session was closed): the window counts as closed with Abbrechen from then on,
  // no call waits for it, and the process goes on without it. Never on Windows.
  static bool AnzeigeWeg();

  // Shows the page and returns once the window is up or has failed to appear
  // (Windows: "Aufgabendialog: Fehler 0x{code}." on the error stream), at most
  // after `frist`. None when the system has no such window.
  static std::unique_ptr<Fenster> Zeige(const Seite& seite, Meldungen meldungen, std::chrono::milliseconds frist);
  // Closes a window that is still open (waiting at most `Schliesszeit`); from then
  // on it reports to no one.
  ~Fenster();
  Fenster(const Fenster&) = delete;
  Fenster& operator=(const Fenster&) = delete;

  // True while the window is there.
  bool Offen() const;
  // Asks the window's thread to call `abgleich`; never waits. Calls that come
  // before it runs are answered by one call.
  void Wecke();
  // Changes to the page; false when the window is gone.
  bool Wechsle(const Seite& seite);
  // Closes the window as its close box does, but reports no button; never waits.
  void Schliesse();
  // Waits until the window has been closed: the button that closed it (Abbrechen
  // for the close box), 0 when it failed, did not run or was closed by `Schliesse`.
  int WarteAufEnde();

 private:
  explicit Fenster(std::shared_ptr<Zustand> zustand);
  std::shared_ptr<Zustand> innen_;
};

// The desktop's means for a hyperlink's target; failures are ignored.
// A file opened with the program the desktop associates with it.
void OeffneDatei(const std::filesystem::path& datei);
// A file shown in its folder: selected in it where the file manager can (Windows).
void ZeigeImOrdner(const std::filesystem::path& datei);
// A folder in a file manager window.
void OeffneOrdner(const std::filesystem::path& ordner);

}  // namespace velmar::fenster
