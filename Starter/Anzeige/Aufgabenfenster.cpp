/*
 * Takes one window through a progress page and then a closing page. Zeige opens it with three
 * callbacks; Report stores a step under the mutex and wakes the window, whose thread draws it in
 * Abgleich. Fertig and Fehler both go through Wechsle, which blocks the caller until the window
 * ends. The flag wechsel_ separates the two phases: once it is set, clicks no longer cancel and
 * progress is no longer drawn.
 */
#include "Starter/Anzeige/Aufgabenfenster.h"

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "Plattform/Dateien.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"

namespace velmar::starter {

namespace {

void Geschlossen() {
  const std::string meldung = std::string(fenster::Fenster::Name()) + ": schon geschlossen.\n";
  std::fputs(meldung.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

Aufgabenfenster::Aufgabenfenster(std::filesystem::path desktop) : texte_(std::move(desktop)) {}

Aufgabenfenster::~Aufgabenfenster() { fenster_.reset(); }

void Aufgabenfenster::Zeige(const std::string& anzeigename, const std::filesystem::path& ziel,
                            std::stop_source& abbruch) {
  // An object shows one window in its life: fenster_ stays set after the user closes it, so a
  // second call throws even then.
  if (fenster_) throw std::logic_error("Zeige: das Fenster ist schon gezeigt");
  // The stop source and target are stored before the window exists, because its callbacks read
  // them from another thread.
  abbruch_ = abbruch;
  ziel_ = ziel;
  const fenster::Seite seite{.titel = anzeigename,
                             .anweisung = anzeigename + " wird installiert",
                             .inhalt = texte_.Laufend({"Startet …", 0, 0}, ziel, true),
                             .symbol = fenster::Symbol::Information,
                             .fortschritt = true,
                             .knoepfe = {{fenster::Abbrechen, ""}}};
  fenster_ = fenster::Fenster::Zeige(seite,
                                     {[this](int kennung) { Geklickt(kennung); },
                                      [](const std::string& link) { Oeffne(dateien::Pfad(link)); },
                                      [this](fenster::Zeichenflaeche& flaeche) { Abgleich(flaeche); }},
                                     Bereitzeit);
}

void Aufgabenfenster::Geklickt(int kennung) {
  knopf_.store(kennung);
  // Until Zeige hands over a source, abbruch_ has no stop state and stop_possible is false. A stop
  // that came from elsewhere is not recorded as the user's cancellation.
  if (kennung == fenster::Abbrechen && abbruch_.stop_possible() && !abbruch_.stop_requested() && !wechsel_.load()) {
    // Set before request_stop, which runs registered callbacks at once and may let the installing
    // thread go on to Fertig, where the flag is read.
    abgebrochen_.store(true);
    abbruch_.request_stop();
  }
}

void Aufgabenfenster::Report(const Installationsschritt& schritt) {
  if (!fenster_ || !fenster_->Offen()) return;
  {
    // The lock ends before Wecke, so the woken window thread does not find the mutex still held by
    // this report. A step that Nimm turns down wakes nobody.
    std::lock_guard sperre(mutex_);
    if (!neuzeichnung_.Nimm(schritt)) return;
  }
  fenster_->Wecke();
}

void Aufgabenfenster::Abgleich(fenster::Zeichenflaeche& flaeche) {
  // After a page change the progress has no page to go to.
  if (wechsel_.load()) return;
  // The changes are taken out under the lock and drawn after it is released, so a slow drawing
  // does not hold up reports.
  std::optional<Neuzeichnung::Zeichnung> zeichnung;
  {
    std::lock_guard sperre(mutex_);
    zeichnung = neuzeichnung_.Zeichne(texte_, ziel_);
  }
  if (!zeichnung) return;
  if (zeichnung->balkenNormal) flaeche.LaufbalkenAus();
  if (zeichnung->prozent) flaeche.Balkenstand(*zeichnung->prozent);
  if (zeichnung->inhalt) flaeche.Inhalt(*zeichnung->inhalt);
}

Neuzeichnung::Zaehler Aufgabenfenster::Gezeichnet() {
  std::lock_guard sperre(mutex_);
  return neuzeichnung_.Gezeichnet();
}

bool Aufgabenfenster::Wechsle(const fenster::Seite& seite) {
  if (!fenster_ || !fenster_->Offen()) {
    Geschlossen();
    return false;
  }
  // Clears a click left from the progress page, which would otherwise count as the answer to the
  // new one.
  knopf_.store(0);
  wechsel_.store(true);
  if (!fenster_->Wechsle(seite)) {
    Geschlossen();
    return false;
  }
  // The process asked to end (SIGTERM, Ctrl+C) closes the page the user would close.
  const std::stop_callback schluss(abbruch_.get_token(), [this] { fenster_->Schliesse(); });
  // If the stop was requested earlier, the callback already ran while it was being constructed, so
  // the wait need not depend on the user.
  const int ende = fenster_->WarteAufEnde();
  int keiner = 0;
  // The window's end code counts only when no click was stored. After StartenKnopf knopf_ holds
  // 100, the exchange fails and the 100 stays.
  knopf_.compare_exchange_strong(keiner, ende);
  return true;
}

bool Aufgabenfenster::Fertig(const Installationsangaben& angaben) {
  const fenster::Seite seite{.titel = angaben.Anzeigename,
                             .anweisung = texte_.FertigTitel(angaben),
                             .inhalt = texte_.Fertig(angaben, true),
                             .einzelheiten = texte_.Details(angaben, true),
                             .symbol = fenster::Symbol::Information,
                             .knoepfe = {{StartenKnopf, angaben.Anzeigename + " starten"}, {fenster::Schliessen, ""}}};
  if (Wechsle(seite)) return knopf_.load() == StartenKnopf;
  return !abgebrochen_.load();
}

bool Aufgabenfenster::Fehler(const std::string& anzeigename, const std::string& text,
                             const std::filesystem::path& protokoll) {
  const fenster::Seite seite{.titel = anzeigename,
                             .anweisung = anzeigename + " liess sich nicht installieren",
                             .inhalt = text + "\n\nEinzelheiten im Protokoll: " + Anzeigetexte::Pfad(protokoll, true),
                             .symbol = fenster::Symbol::Fehler,
                             .knoepfe = {{fenster::Schliessen, ""}}};
  return Wechsle(seite);
}

void Aufgabenfenster::Oeffne(const std::filesystem::path& pfad) {
  if (pfad.empty()) return;
  if (dateien::IstDatei(pfad)) {
    const std::string name = dateien::Utf8(pfad.filename());
    // The length test keeps the subtraction from wrapping below zero for names shorter than four
    // bytes.
    if (name.size() >= 4 && text::GleichOhneAsciiFall(std::string_view(name).substr(name.size() - 4), ".log"))
      fenster::OeffneDatei(pfad);
    else
      fenster::ZeigeImOrdner(pfad);
    return;
  }
  std::filesystem::path ordner = pfad;
  // Stops at a root, which is its own parent, or at a relative path with no parent left. With only
  // /opt present, /opt/a/b leads to /opt.
  while (!dateien::IstOrdner(ordner) && ordner.has_parent_path() && ordner.parent_path() != ordner)
    ordner = ordner.parent_path();
  fenster::OeffneOrdner(ordner);
}

}  // namespace velmar::starter
