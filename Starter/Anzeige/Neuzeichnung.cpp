/*
 * Reduces a stream of installation steps to the changes a page needs. Nimm filters out stale steps
 * and keeps one waiting; Zeichne consumes it, compares it with what was drawn last and returns
 * just the differences, updating the counters as it goes.
 */
#include "Starter/Anzeige/Neuzeichnung.h"

#include <string>
#include <utility>

namespace velmar::starter {

bool Neuzeichnung::Nimm(const Installationsschritt& schritt) {
  // An equal byte count still passes: after 500 bytes, a step of the same text with 400 is
  // refused, one with 500 is taken, and a new text may start again from 0.
  if (genommenerText_ == schritt.Text && schritt.Fertig < genommenBis_) return false;
  genommenerText_ = schritt.Text;
  genommenBis_ = schritt.Fertig;
  wartend_ = schritt;
  return true;
}

std::optional<Neuzeichnung::Zeichnung> Neuzeichnung::Zeichne(const Anzeigetexte& texte,
                                                             const std::filesystem::path& ziel) {
  if (!wartend_) return std::nullopt;
  Installationsschritt schritt = std::move(*wartend_);
  wartend_.reset();
  if (schritt.Gesamt < 1) schritt.Fertig = 0;
  const int prozent = Anzeigetexte::Prozent(schritt);
  Zeichnung zeichnung;
  if (schritt.Gesamt > 0 && !balkenNormal_) {
    balkenNormal_ = zeichnung.balkenNormal = true;
    ++zaehler_.moduswechsel;
  }
  if (balkenNormal_ && prozent != zaehler_.prozent) {
    zeichnung.prozent = zaehler_.prozent = prozent;
    ++zaehler_.balkenstaende;
  }
  std::string schluessel = schritt.Text + std::to_string(prozent);
  if (schluessel != letzterSchluessel_) {
    letzterSchluessel_ = std::move(schluessel);
    zeichnung.inhalt = texte.Laufend(schritt, ziel, true);
    zaehler_.text = schritt.Text;
    ++zaehler_.inhalte;
  }
  if (!zeichnung.balkenNormal && !zeichnung.prozent && !zeichnung.inhalt) return std::nullopt;
  return zeichnung;
}

}  // namespace velmar::starter
