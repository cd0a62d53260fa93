/*
 * Shows a progress page and then a closing page in one GTK window. Report works out under the
 * mutex what a step changes and passes that to the window. Fertig and Fehler block in Wechsle
 * until Geklickt sets geschlossen_ and signals zu_. Since geschlossen_ is never reset, the first
 * click ends the object's use: later steps are dropped and no further page appears.
 */
#include "Starter/Anzeige/Desktopfenster.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"

namespace velmar::starter {

std::unique_ptr<Desktopfenster> Desktopfenster::Neu(const std::filesystem::path& desktop) {
  if (!gtk::Fenster::Verfuegbar()) return nullptr;
  // The constructor is private and so out of reach of std::make_unique.
  return std::unique_ptr<Desktopfenster>(new Desktopfenster(desktop));
}

Desktopfenster::Desktopfenster(std::filesystem::path desktop) : texte_(std::move(desktop)) {}

Desktopfenster::~Desktopfenster() { fenster_.reset(); }

void Desktopfenster::Zeige(const std::string& anzeigename, const std::filesystem::path& ziel,
                           std::stop_source& abbruch) {
  // Both members are filled before the window is created, as a click may use them from then on.
  abbruch_ = abbruch;
  ziel_ = ziel;
  gtk::Seite seite{anzeigename, anzeigename + " wird installiert", texte_.Laufend({"Startet …", 0, 0}, ziel, true),
                   std::nullopt, false, true, {{"Abbrechen", Abbrechen}}};
  fenster_ = gtk::Fenster::Neu(
      seite, [this](int kennung) { Geklickt(kennung); }, [](const std::string& link) { Oeffne(dateien::Pfad(link)); });
  if (fenster_) fenster_->Abgleich();
}

void Desktopfenster::Geklickt(int kennung) {
  {
    // Wechsle checks geschlossen_ under this mutex, so a click cannot slip in between its check
    // and its sleep. The lock ends before request_stop, whose callbacks run on this thread and
    // could need the mutex themselves.
    std::lock_guard sperre(mutex_);
    knopf_ = kennung;
    geschlossen_ = true;
  }
  const bool abbrechend = kennung == Abbrechen || kennung == gtk::Fenster::Geschlossen;
  if (abbrechend && abbruch_.stop_possible() && !abbruch_.stop_requested() && !wechsel_.load()) {
    // Recorded before the stop is signalled, so that whoever reacts to the stop already finds the
    // flag set.
    abgebrochen_.store(true);
    abbruch_.request_stop();
  }
  zu_.notify_all();
}

void Desktopfenster::Report(const Installationsschritt& schritt) {
  if (!fenster_) return;
  // Held until the window has been given the changes, so parallel reports cannot overtake each
  // other and leave an older text showing.
  std::lock_guard sperre(mutex_);
  if (geschlossen_ || wechsel_.load() || !neuzeichnung_.Nimm(schritt)) return;
  const auto zeichnung = neuzeichnung_.Zeichne(texte_, ziel_);
  if (!zeichnung) return;
  // The bar stops running at its first percentage.
  if (zeichnung->prozent) fenster_->Anteil(*zeichnung->prozent);
  if (zeichnung->inhalt) fenster_->Inhalt(*zeichnung->inhalt);
}

Neuzeichnung::Zaehler Desktopfenster::Gezeichnet() {
  std::lock_guard sperre(mutex_);
  return neuzeichnung_.Gezeichnet();
}

bool Desktopfenster::Wechsle(const gtk::Seite& seite) {
  // Held from the check up to the wait, which releases it while sleeping; Geklickt can therefore
  // only act before the check or during the wait.
  std::unique_lock sperre(mutex_);
  if (!fenster_ || geschlossen_) {
    std::fputs("Fenster: schon geschlossen.\n", stderr);
    return false;
  }
  knopf_ = 0;
  wechsel_.store(true);
  fenster_->Wechsle(seite);
  // The predicate covers spurious wake-ups.
  zu_.wait(sperre, [this] { return geschlossen_; });
  return true;
}

bool Desktopfenster::Fertig(const Installationsangaben& angaben) {
  gtk::Seite seite{angaben.Anzeigename,
                   texte_.FertigTitel(angaben),
                   texte_.Fertig(angaben, true),
                   texte_.Details(angaben, true),
                   false,
                   false,
                   {{angaben.Anzeigename + " starten", StartenKnopf}, {"Schließen", Schliessen}}};
  if (Wechsle(seite)) {
    // Wechsle has released its lock on return, so reading knopf_ needs a new one.
    std::lock_guard sperre(mutex_);
    return knopf_ == StartenKnopf;
  }
  return !abgebrochen_.load();
}

bool Desktopfenster::Fehler(const std::string& anzeigename, const std::string& text,
                            const std::filesystem::path& protokoll) {
  gtk::Seite seite{anzeigename,
                   anzeigename + " liess sich nicht installieren",
                   text + "\n\nEinzelheiten im Protokoll: " + Anzeigetexte::Pfad(protokoll, true),
                   std::nullopt,
                   true,
                   false,
                   {{"Schließen", Schliessen}}};
  return Wechsle(seite);
}

void Desktopfenster::Oeffne(const std::filesystem::path& pfad) {
  if (pfad.empty()) return;
  // The overloads with an error code do not throw; a path that cannot be examined counts as no
  // file or no folder.
  std::error_code fehler;
  if (std::filesystem::is_regular_file(pfad, fehler)) {
    const std::string name = dateien::Utf8(pfad.filename());
    const bool protokoll =
        name.size() >= 4 && text::GleichOhneAsciiFall(std::string_view(name).substr(name.size() - 4), ".log");
    gtk::OeffneMitDesktop(dateien::Utf8(protokoll ? pfad : pfad.parent_path()));
    return;
  }
  std::filesystem::path ordner = pfad;
  // Climbs until a folder exists: /home/x/neu/app opens /home/x when neu is not there yet. The
  // comparison with the parent ends the loop at the root.
  while (!std::filesystem::is_directory(ordner, fehler) && ordner.has_parent_path() && ordner.parent_path() != ordner)
    ordner = ordner.parent_path();
  gtk::OeffneMitDesktop(dateien::Utf8(ordner));
}

}  // namespace velmar::starter
