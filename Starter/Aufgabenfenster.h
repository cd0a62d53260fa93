// The installer window on Windows: a task dialog of the Common Controls (version 6,
// which the launcher's application manifest asks for) that shows the installation's
// steps with a progress bar and a Cancel button, and at the end the finished page
// with "{anzeigename} starten" or the error page with the log's path. The dialog
// runs on a thread of its own ("Starterfenster"), so that the installation runs in
// the caller's flow; the caller talks to it through synchronous window messages.
//
// Only the Windows build has this type (Aufgabenfenster_windows.cpp).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

#include "Starter/IStarteranzeige.h"

namespace velmar::starter {

class Aufgabenfenster final : public IStarteranzeige {
 public:
  // The longest `Zeige` waits for the dialog to come up.
  static constexpr std::chrono::seconds Bereitzeit{10};
  // The longest disposal waits for a dialog that is still open to close.
  static constexpr std::chrono::seconds Schliesszeit{5};
  // The identifier of the finished page's own button "{anzeigename} starten".
  static constexpr int StartenKnopf = 100;

  // `desktop`: the user's desktop folder, for the words of the finished text.
  explicit Aufgabenfenster(std::filesystem::path desktop);
  // Closes a dialog that is still open (at most `Schliesszeit`) and frees every
  // native block the pages used.
  ~Aufgabenfenster() override;
  Aufgabenfenster(const Aufgabenfenster&) = delete;
  Aufgabenfenster& operator=(const Aufgabenfenster&) = delete;

  // Shows the progress page; returns once the dialog is up, or has failed to appear,
  // at most after `Bereitzeit`. Cancel, Escape and the close box signal `abbruch`
  // while the progress page is shown.
  void Zeige(const std::string& anzeigename, const std::filesystem::path& ziel, std::stop_source& abbruch) override;
  // Sends the step's content and percentage to the dialog, only what changed. Any
  // number of threads may report at once: a report never waits for another one.
  void Report(const Installationsschritt& schritt) override;
  // Changes to the finished page and waits until the user closes it: true when the
  // user chose "{anzeigename} starten", or when there is no dialog and the user did
  // not cancel.
  bool Fertig(const Installationsangaben& angaben) override;
  // Changes to the error page and waits until the user closes it; false when there
  // was no dialog to show it in.
  bool Fehler(const std::string& anzeigename, const std::string& text,
              const std::filesystem::path& protokoll) override;

 private:
  struct Innen;
  std::unique_ptr<Innen> innen_;
};

}  // namespace velmar::starter
