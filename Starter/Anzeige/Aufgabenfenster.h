// The installer window (Plattform/Fenster): the task dialog on Windows, a GTK
// window on a Linux desktop. It shows the installation's steps with a progress
// bar and a Cancel button, and at the end the finished page with
// "{anzeigename} starten" or the error page with the log's path; every page is
// built here, once, for both. The window runs on a thread of its own, so that the
// installation runs in the caller's flow; a report only hands its step over and
// wakes the window, which draws on its own thread what the newest step changes.
//
// Where the window does not come up it shows nothing, and `Fertig` lets the
// product start.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "Plattform/Fenster.h"
#include "Starter/Anzeige/Anzeigetexte.h"
#include "Starter/Anzeige/IStarteranzeige.h"
#include "Starter/Anzeige/Neuzeichnung.h"

namespace velmar::starter {

class Aufgabenfenster final : public IStarteranzeige {
 public:
  // The longest `Zeige` waits for the window to come up.
  static constexpr std::chrono::seconds Bereitzeit{10};
  // The identifier of the finished page's own button "{anzeigename} starten".
  static constexpr int StartenKnopf = 100;

  // `desktop`: the user's desktop folder, for the words of the finished text.
  explicit Aufgabenfenster(std::filesystem::path desktop);
  // Closes a window that is still open (at most fenster::Fenster::Schliesszeit).
  ~Aufgabenfenster() override;
  Aufgabenfenster(const Aufgabenfenster&) = delete;
  Aufgabenfenster& operator=(const Aufgabenfenster&) = delete;

  // Shows the progress page; returns once the window is up, or has failed to
  // appear, at most after `Bereitzeit`. Cancel, Escape and the close box signal
  // `abbruch` while the progress page is shown.
  void Zeige(const std::string& anzeigename, const std::filesystem::path& ziel, std::stop_source& abbruch) override;
  // Hands the step to the window; any number of threads may report at once, and a
  // report never waits for the window or for another report's drawing.
  void Report(const Installationsschritt& schritt) override;
  // Changes to the finished page and waits until the user closes it: true when the
  // user chose "{anzeigename} starten", or when there is no window and the user did
  // not cancel. A cancellation of `abbruch` from elsewhere (the process is asked to
  // end) closes the page: false.
  bool Fertig(const Installationsangaben& angaben) override;
  // Changes to the error page and waits until the user closes it (or `abbruch` is
  // signalled from elsewhere); false when there was no window to show it in.
  bool Fehler(const std::string& anzeigename, const std::string& text,
              const std::filesystem::path& protokoll) override;

  // What the progress page has drawn so far.
  Neuzeichnung::Zaehler Gezeichnet();

  // Shows the target of a hyperlink: a log in the program that opens logs, another
  // file in its folder, a folder (or the nearest existing one above a path that
  // does not exist yet) in a file manager window.
  static void Oeffne(const std::filesystem::path& pfad);

 private:
  void Geklickt(int kennung);
  void Abgleich(fenster::Zeichenflaeche& flaeche);
  bool Wechsle(const fenster::Seite& seite);

  const Anzeigetexte texte_;
  std::filesystem::path ziel_;
  // A copy: it shares the installation's stop state and lives as long as the window.
  std::stop_source abbruch_{std::nostopstate};
  std::atomic<int> knopf_{0};
  std::atomic<bool> abgebrochen_{false};
  std::atomic<bool> wechsel_{false};

  std::mutex mutex_;
  Neuzeichnung neuzeichnung_;

  // Last, so that it goes first: its callbacks use the members above.
  std::unique_ptr<fenster::Fenster> fenster_;
};

}  // namespace velmar::starter
