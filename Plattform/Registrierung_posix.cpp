/*
 * Satisfies the registry interface on systems without a registry. The static functions that would
 * hand out a key throw before one is built, so no caller ever holds a usable Schluessel, and the
 * member functions exist only to complete the class. The change notice is the one operation that
 * does nothing instead of throwing.
 */
#include "Plattform/Registrierung.h"

#include "Plattform/Fehler.h"

namespace velmar::registrierung {

namespace {

// Being noreturn, it lets the functions below promise a key, an optional or a vector without a
// return statement.
[[noreturn]] void KeineRegistrierung() {
  throw Fehler(Fehlerart::UngueltigeOperation, "Dieses System hat keine Registrierung.");
}

}  // namespace

Schluessel Schluessel::Benutzer(std::string_view) { KeineRegistrierung(); }
std::optional<Schluessel> Schluessel::BenutzerFallsDa(std::string_view) { KeineRegistrierung(); }
std::optional<Schluessel> Schluessel::MaschineFallsDa(std::string_view) { KeineRegistrierung(); }
void Schluessel::LoescheBenutzerBaum(std::string_view) { KeineRegistrierung(); }
// Must stay empty: an exception leaving a noexcept function would end the process.
void Schluessel::ZuordnungenGeaendert() noexcept {}

// No key is ever opened here, so these only ever see an empty object.
Schluessel::Schluessel(Schluessel&& anderer) noexcept
    : griff_(std::exchange(anderer.griff_, nullptr)), anzeige_(std::move(anderer.anzeige_)) {}
Schluessel& Schluessel::operator=(Schluessel&& anderer) noexcept {
  // Nothing is closed before the overwrite, since griff_ can only be null here.
  griff_ = std::exchange(anderer.griff_, nullptr);
  anzeige_ = std::move(anderer.anzeige_);
  return *this;
}
Schluessel::~Schluessel() = default;

Schluessel Schluessel::Unter(std::string_view) const { KeineRegistrierung(); }
std::optional<Schluessel> Schluessel::UnterFallsDa(std::string_view) const { KeineRegistrierung(); }
std::optional<Werttyp> Schluessel::Typ(std::string_view) const { KeineRegistrierung(); }
std::optional<std::string> Schluessel::Text(std::string_view) const { KeineRegistrierung(); }
std::optional<std::uint32_t> Schluessel::Zahl(std::string_view) const { KeineRegistrierung(); }
void Schluessel::SetzeText(std::string_view, std::string_view) const { KeineRegistrierung(); }
void Schluessel::SetzeZahl(std::string_view, std::uint32_t) const { KeineRegistrierung(); }
void Schluessel::SetzeLeer(std::string_view) const { KeineRegistrierung(); }
void Schluessel::LoescheWert(std::string_view) const { KeineRegistrierung(); }
std::vector<std::string> Schluessel::Unterschluessel() const { KeineRegistrierung(); }
std::vector<std::string> Schluessel::Wertnamen() const { KeineRegistrierung(); }

}  // namespace velmar::registrierung
