// A window of the desktop's own toolkit (GTK 3) for the installer, on systems
// with a graphical session. GTK is loaded at run time, so the launcher starts, and
// every command works, on machines without it; there `Neu` gives none.
//
// Every GTK call runs on one thread of the process's own ("Gtk"), which runs the
// toolkit's main loop from the first window on; the operations below hand their
// work to it and never wait for a drawing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmar::gtk {

struct Knopf {
  std::string text;
  int kennung = 0;
};

// One page of the window. `inhalt` and `einzelheiten` are plain text with
// hyperlinks written as <a href="{ziel}">{text}</a>; the page escapes the rest.
struct Seite {
  std::string titel;
  std::string anweisung;
  std::string inhalt;
  std::optional<std::string> einzelheiten;  // under an expander "Einzelheiten zeigen"
  bool fehler = false;                       // the error symbol, else the information symbol
  bool fortschritt = false;                  // a progress bar, pulsing until the first `Anteil`
  std::vector<Knopf> knoepfe;                // in order; the first is the default button
};

class Fenster {
 public:
  // What the window reports, on the GTK thread: a button was clicked (its
  // identifier; `Geschlossen` for the window's close box), a link was clicked.
  using Knopfmeldung = std::function<void(int kennung)>;
  using Linkmeldung = std::function<void(const std::string& ziel)>;
  static constexpr int Geschlossen = -1;

  // True when a graphical session is there (WAYLAND_DISPLAY or DISPLAY) and GTK
  // could be loaded and connect to it; the first call decides for the process.
  static bool Verfuegbar();
  // A window showing the page; none when GTK is not available.
  static std::unique_ptr<Fenster> Neu(const Seite& seite, Knopfmeldung knopf, Linkmeldung link);
  // Closes the window.
  ~Fenster();
  Fenster(const Fenster&) = delete;
  Fenster& operator=(const Fenster&) = delete;

  // Changes the window to the page.
  void Wechsle(const Seite& seite);
  // The text of the page's content.
  void Inhalt(const std::string& text);
  // The progress bar stands at the percentage from now on.
  void Anteil(int prozent);
  // Waits until every request handed to the window so far has been carried out.
  void Abgleich();
  // Closes the window (a button click or the close box close it as well).
  void Schliesse();

  struct Innen;

 private:
  explicit Fenster(std::shared_ptr<Innen> innen);
  std::shared_ptr<Innen> innen_;
};

// Opens a file or folder with the program the desktop associates with it (GIO);
// false when GTK is not available or nothing could open it.
bool OeffneMitDesktop(const std::string& pfad);

}  // namespace velmar::gtk
