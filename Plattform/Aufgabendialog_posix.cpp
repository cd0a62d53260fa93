#include "Plattform/Aufgabendialog.h"

#include <utility>

// The task dialog is the Windows Common Controls' own; other systems have their
// own installer window (Gtkfenster).
namespace velmar::aufgabendialog {

struct Dialogzustand {};

std::unique_ptr<Dialog> Dialog::Zeige(const Seite&, Meldungen, std::chrono::milliseconds) { return nullptr; }
Dialog::Dialog(std::shared_ptr<Dialogzustand> innen) : innen_(std::move(innen)) {}
Dialog::~Dialog() = default;
bool Dialog::Offen() const { return false; }
void Dialog::Wecke() {}
void Zeichenflaeche::LaufbalkenAus() {}
void Zeichenflaeche::Balkenstand(int) {}
void Zeichenflaeche::Inhalt(const std::string&) {}
bool Dialog::Wechsle(const Seite&) { return false; }
int Dialog::WarteAufEnde() { return 0; }
void OeffneDatei(const std::filesystem::path&) {}
void ZeigeImOrdner(const std::filesystem::path&) {}
void OeffneOrdner(const std::filesystem::path&) {}

}  // namespace velmar::aufgabendialog
