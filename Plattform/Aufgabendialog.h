// The task dialog of the Windows Common Controls (version 6, which the program's
// application manifest asks for), on a thread of its own ("Starterfenster", a
// single-threaded apartment) that runs the dialog and its callback. Other threads
// change its page with a synchronous window message and ask it to redraw with a
// posted one, so that no thread ever waits for a drawing.
//
// Only Windows has it: elsewhere `Zeige` gives none.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmar::aufgabendialog {

// Values of the task dialog API, as it defines them.
inline constexpr std::uint32_t MitLinks = 0x0001;           // TDF_ENABLE_HYPERLINKS, added to every page
inline constexpr std::uint32_t Abbrechbar = 0x0008;         // TDF_ALLOW_DIALOG_CANCELLATION
inline constexpr std::uint32_t DetailsUnten = 0x0040;       // TDF_EXPAND_FOOTER_AREA
inline constexpr std::uint32_t Laufbalken = 0x0400;         // TDF_SHOW_MARQUEE_PROGRESS_BAR
inline constexpr std::uint32_t KnopfAbbrechen = 0x0008;     // TDCBF_CANCEL_BUTTON
inline constexpr std::uint32_t KnopfSchliessen = 0x0020;    // TDCBF_CLOSE_BUTTON
inline constexpr std::uint16_t SymbolInformation = 0xFFFD;  // TD_INFORMATION_ICON
inline constexpr std::uint16_t SymbolFehler = 0xFFFE;       // TD_ERROR_ICON
inline constexpr int Abbrechen = 2;                         // IDCANCEL: Cancel, Escape, the close box

struct Knopf {
  std::string text;
  int kennung = 0;
};

// One page. `inhalt` and `einzelheiten` may hold hyperlinks <a href="{ziel}">{text}</a>.
struct Seite {
  std::string titel;
  std::string anweisung;
  std::string inhalt;
  std::optional<std::string> einzelheiten;  // under "Einzelheiten zeigen" / "Einzelheiten verbergen"
  std::uint16_t symbol = SymbolInformation;
  std::uint32_t flaggen = 0;
  std::uint32_t knoepfe = 0;  // the common buttons
  std::vector<Knopf> eigene;  // own buttons; the first is the default button
};

struct Dialogzustand;

// The drawing on the dialog's page, handed to `Meldungen::abgleich` on the dialog thread.
class Zeichenflaeche {
 public:
  // The running bar stops and shows a percentage from now on.
  void LaufbalkenAus();
  // The bar's percentage, 0 to 100.
  void Balkenstand(int prozent);
  // The page's content text.
  void Inhalt(const std::string& text);

 private:
  friend struct Dialogzustand;
  explicit Zeichenflaeche(Dialogzustand& zustand) : zustand_(zustand) {}
  Dialogzustand& zustand_;
};

// What the dialog reports, each on the dialog thread.
struct Meldungen {
  std::function<void(int kennung)> knopf;         // a button was clicked (Abbrechen for Escape and the close box)
  std::function<void(const std::string&)> link;  // the target of a clicked hyperlink
  std::function<void(Zeichenflaeche&)> abgleich;  // the dialog was woken (`Wecke`) to draw
};

class Dialog {
 public:
  // The longest a closing dialog is waited for at disposal.
  static constexpr std::chrono::seconds Schliesszeit{5};

  // Shows the page and returns once the dialog is up or has failed to appear
  // ("Aufgabendialog: Fehler 0x{code}." on the error stream), at most after `frist`.
  // None when the system has no task dialog.
  static std::unique_ptr<Dialog> Zeige(const Seite& seite, Meldungen meldungen, std::chrono::milliseconds frist);
  // Closes a dialog that is still open (at most `Schliesszeit`) and frees what its
  // pages used; a dialog that does not close keeps them.
  ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // True while the dialog's window is there.
  bool Offen() const;
  // Asks the dialog thread to call `abgleich`; never waits. Calls that come before
  // it runs are answered by one call.
  void Wecke();

  // Changes to the page; false when the dialog is gone.
  bool Wechsle(const Seite& seite);
  // Waits until the dialog has been closed; the button the dialog function
  // returned (0 when it failed or did not run).
  int WarteAufEnde();

 private:
  explicit Dialog(std::shared_ptr<Dialogzustand> zustand);
  std::shared_ptr<Dialogzustand> innen_;
};

// The shell's means for a hyperlink's target: a file opened with the program the
// desktop associates with it; a file shown selected in its folder; a folder in a
// file manager window (explorer.exe by its full path). Failures are ignored.
void OeffneDatei(const std::filesystem::path& datei);
void ZeigeImOrdner(const std::filesystem::path& datei);
void OeffneOrdner(const std::filesystem::path& ordner);

}  // namespace velmar::aufgabendialog
