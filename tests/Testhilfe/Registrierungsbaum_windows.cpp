/*
 * Gives a test its own key in the user's registry and turns a registry tree into text for
 * comparison. The constructor chooses a path and clears it, and the destructor clears it again.
 * Registrierungsinhalt walks a tree depth first through Beschreibe, which sorts value names and
 * subkeys so that the text does not depend on the order in which they are listed.
 */
#include "Testhilfe/Registrierungsbaum.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "Plattform/Registrierung.h"
#include "Plattform/System.h"

namespace velmar::test {

using registrierung::Schluessel;
using registrierung::Werttyp;

Registrierungsbaum::Registrierungsbaum() {
  // The process number separates test programs running at once, the counter the objects within
  // one: process 4711 gets "4711-0", then "4711-1".
  static std::atomic<int> naechste{0};
  pfad_ = "Software\\VelmarTests\\" + std::to_string(system::Prozessnummer()) + "-" + std::to_string(naechste++);
  // Process numbers come round again, so a run that ended early may have left a key of the same
  // name.
  Schluessel::LoescheBenutzerBaum(pfad_);
}

Registrierungsbaum::~Registrierungsbaum() {
  try {
    Schluessel::LoescheBenutzerBaum(pfad_);
  } catch (...) {
  }
}

namespace {

void Beschreibe(const Schluessel& s, const std::string& name, std::string& text) {
  text += "[" + name + "]\n";
  std::vector<std::string> werte = s.Wertnamen();
  std::sort(werte.begin(), werte.end());
  for (const auto& wert : werte) {
    // A key's default value has an empty name and is shown as "@".
    text += "  " + (wert.empty() ? std::string("@") : wert) + ": ";
    switch (*s.Typ(wert)) {
      case Werttyp::Text: text += "Text = \"" + *s.Text(wert) + "\""; break;
      case Werttyp::Zahl: text += "Zahl = " + std::to_string(*s.Zahl(wert)); break;
      case Werttyp::Leer: text += "Leer"; break;
      case Werttyp::Anderer: text += "Anderer"; break;
    }
    text += "\n";
  }
  std::vector<std::string> unter = s.Unterschluessel();
  std::sort(unter.begin(), unter.end());
  // The start key has the name "", so its children appear as "a", not "\a"; their children follow
  // as "a\b".
  for (const auto& u : unter) Beschreibe(*s.UnterFallsDa(u), name.empty() ? u : name + "\\" + u, text);
}

}  // namespace

std::string Registrierungsinhalt(const std::string& pfad) {
  const auto s = Schluessel::BenutzerFallsDa(pfad);
  if (!s) return "(fehlt)";
  std::string text;
  Beschreibe(*s, "", text);
  return text;
}

}  // namespace velmar::test
