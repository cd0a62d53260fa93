// The installer window on Linux desktops: a GTK window with the pages and texts
// of the Windows task dialog (progress with Cancel, the finished page with
// "{anzeigename} starten" as the default button, the error page with the log's
// path), its hyperlinks opened through the desktop. It runs on the process's GTK
// thread, so that the installation runs in the caller's flow; a report only hands
// what changed to that thread and never waits for a drawing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "Plattform/Gtkfenster.h"
#include "Starter/Anzeige/Anzeigetexte.h"
#include "Starter/Anzeige/IStarteranzeige.h"
#include "Starter/Anzeige/Neuzeichnung.h"

namespace velmar::starter {

class Desktopfenster final : public IStarteranzeige {
 public:
  static constexpr int StartenKnopf = 100;
  static constexpr int Abbrechen = 2;
  static constexpr int Schliessen = 8;

  // The window, when a graphical session is there and GTK can be loaded; else none.
  // `desktop`: the user's desktop folder, for the words of the finished text.
  static std::unique_ptr<Desktopfenster> Neu(const std::filesystem::path& desktop);
  ~Desktopfenster() override;
  Desktopfenster(const Desktopfenster&) = delete;
  Desktopfenster& operator=(const Desktopfenster&) = delete;

  // Shows the progress page; Cancel and the close box signal `abbruch` while it is shown.
  void Zeige(const std::string& anzeigename, const std::filesystem::path& ziel, std::stop_source& abbruch) override;
  // Hands what the step changes to the window's thread; never waits for a drawing.
  void Report(const Installationsschritt& schritt) override;
  // Changes to the finished page and waits until the user closes it: true when the
  // user chose "{anzeigename} starten", or when there is no window and the user did
  // not cancel.
  bool Fertig(const Installationsangaben& angaben) override;
  // Changes to the error page and waits until the user closes it; false without window.
  bool Fehler(const std::string& anzeigename, const std::string& text,
              const std::filesystem::path& protokoll) override;

  // Shows the target of a hyperlink: a log opened in the desktop's program for it,
  // another file's folder, a folder or, for a path that does not exist yet, the
  // nearest existing folder above it.
  static void Oeffne(const std::filesystem::path& pfad);

  // What the progress page has been given to draw so far.
  Neuzeichnung::Zaehler Gezeichnet();

 private:
  explicit Desktopfenster(std::filesystem::path desktop);
  void Geklickt(int kennung);
  bool Wechsle(const gtk::Seite& seite);

  Anzeigetexte texte_;
  std::filesystem::path ziel_;
  // A copy: it shares the installation's stop state and lives as long as the window.
  std::stop_source abbruch_{std::nostopstate};
  std::atomic<bool> wechsel_{false};
  std::atomic<bool> abgebrochen_{false};

  std::mutex mutex_;
  std::condition_variable zu_;
  bool geschlossen_ = false;
  int knopf_ = 0;
  Neuzeichnung neuzeichnung_;

  // Last, so that it goes first: its callbacks use the members above.
  std::unique_ptr<gtk::Fenster> fenster_;
};

}  // namespace velmar::starter
