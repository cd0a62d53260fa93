#include "Starter/Anzeige/Aufgabenfenster.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"

namespace velmar::starter {

namespace {

namespace dialog = aufgabendialog;

void Geschlossen() {
  std::fputs("Aufgabendialog: schon geschlossen.\n", stderr);
  std::fflush(stderr);
}

}  // namespace

Aufgabenfenster::Aufgabenfenster(std::filesystem::path desktop) : texte_(std::move(desktop)) {}

Aufgabenfenster::~Aufgabenfenster() { dialog_.reset(); }

void Aufgabenfenster::Zeige(const std::string& anzeigename, const std::filesystem::path& ziel,
                            std::stop_source& abbruch) {
  if (dialog_) throw std::logic_error("Zeige: das Fenster ist schon gezeigt");
  abbruch_ = abbruch;
  ziel_ = ziel;
  const dialog::Seite seite{anzeigename,
                            anzeigename + " wird installiert",
                            texte_.Laufend({"Startet …", 0, 0}, ziel, true),
                            std::nullopt,
                            dialog::SymbolInformation,
                            dialog::Laufbalken | dialog::Abbrechbar,
                            dialog::KnopfAbbrechen,
                            {}};
  dialog_ = dialog::Dialog::Zeige(seite,
                                  {[this](int kennung) { Geklickt(kennung); },
                                   [](const std::string& link) { Oeffne(dateien::Pfad(link)); },
                                   [this](dialog::Zeichenflaeche& flaeche) { Abgleich(flaeche); }},
                                  Bereitzeit);
}

void Aufgabenfenster::Geklickt(int kennung) {
  knopf_.store(kennung);
  if (kennung == dialog::Abbrechen && abbruch_.stop_possible() && !abbruch_.stop_requested() && !wechsel_.load()) {
    abgebrochen_.store(true);
    abbruch_.request_stop();
  }
}

void Aufgabenfenster::Report(const Installationsschritt& schritt) {
  if (!dialog_ || !dialog_->Offen()) return;
  {
    std::lock_guard sperre(mutex_);
    if (!neuzeichnung_.Nimm(schritt)) return;
  }
  dialog_->Wecke();
}

void Aufgabenfenster::Abgleich(aufgabendialog::Zeichenflaeche& flaeche) {
  // After a page change the progress has no page to go to.
  if (wechsel_.load()) return;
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

bool Aufgabenfenster::Wechsle(const dialog::Seite& seite) {
  if (!dialog_ || !dialog_->Offen()) {
    Geschlossen();
    return false;
  }
  knopf_.store(0);
  wechsel_.store(true);
  if (!dialog_->Wechsle(seite)) {
    Geschlossen();
    return false;
  }
  const int ende = dialog_->WarteAufEnde();
  int keiner = 0;
  knopf_.compare_exchange_strong(keiner, ende);
  return true;
}

bool Aufgabenfenster::Fertig(const Installationsangaben& angaben) {
  const dialog::Seite seite{angaben.Anzeigename,
                            texte_.FertigTitel(angaben),
                            texte_.Fertig(angaben, true),
                            texte_.Details(angaben, true),
                            dialog::SymbolInformation,
                            dialog::DetailsUnten | dialog::Abbrechbar,
                            dialog::KnopfSchliessen,
                            {{angaben.Anzeigename + " starten", StartenKnopf}}};
  if (Wechsle(seite)) return knopf_.load() == StartenKnopf;
  return !abgebrochen_.load();
}

bool Aufgabenfenster::Fehler(const std::string& anzeigename, const std::string& text,
                             const std::filesystem::path& protokoll) {
  const dialog::Seite seite{anzeigename,
                            anzeigename + " liess sich nicht installieren",
                            text + "\n\nEinzelheiten im Protokoll: " + Anzeigetexte::Pfad(protokoll, true),
                            std::nullopt,
                            dialog::SymbolFehler,
                            dialog::Abbrechbar,
                            dialog::KnopfSchliessen,
                            {}};
  return Wechsle(seite);
}

void Aufgabenfenster::Oeffne(const std::filesystem::path& pfad) {
  if (pfad.empty()) return;
  std::error_code fehler;
  if (std::filesystem::is_regular_file(pfad, fehler)) {
    const std::string name = dateien::Utf8(pfad.filename());
    if (name.size() >= 4 && text::GleichOhneAsciiFall(std::string_view(name).substr(name.size() - 4), ".log"))
      dialog::OeffneDatei(pfad);
    else
      dialog::ZeigeImOrdner(pfad);
    return;
  }
  std::filesystem::path ordner = pfad;
  while (!std::filesystem::is_directory(ordner, fehler) && ordner.has_parent_path() && ordner.parent_path() != ordner)
    ordner = ordner.parent_path();
  dialog::OeffneOrdner(ordner);
}

}  // namespace velmar::starter
