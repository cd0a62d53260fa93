#include "Plattform/Gtkfenster.h"

// Windows has its own installer window (the task dialog); GTK is never there.
namespace velmar::gtk {

struct Fenster::Innen {};

bool Fenster::Verfuegbar() { return false; }
std::unique_ptr<Fenster> Fenster::Neu(const Seite&, Knopfmeldung, Linkmeldung) { return nullptr; }
Fenster::Fenster(std::shared_ptr<Innen> innen) : innen_(std::move(innen)) {}
Fenster::~Fenster() = default;
void Fenster::Wechsle(const Seite&) {}
void Fenster::Inhalt(const std::string&) {}
void Fenster::Anteil(int) {}
void Fenster::Abgleich() {}
void Fenster::Schliesse() {}
bool OeffneMitDesktop(const std::string&) { return false; }

}  // namespace velmar::gtk
