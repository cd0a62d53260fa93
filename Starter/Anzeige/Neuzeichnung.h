// What a progress page redraws for the steps it is given: the bar leaves its
// running mode once, at the first step with a size; it gets a percentage when the
// percentage changed, and the content its text when the step's text or percentage
// changed, so byte progress within one percent draws nothing.
//
// Steps may come from several threads at once and out of order (a download's byte
// counter adds on one thread and reports on another): a step of the text already
// taken with fewer bytes done than one taken before is stale and draws nothing, so
// the page never goes back and forth. Not synchronised: the display holds one lock
// around it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Starter/Anzeige/Anzeigetexte.h"
#include "Starter/Anzeige/Installationsschritt.h"

namespace velmar::starter {

class Neuzeichnung {
 public:
  struct Zeichnung {
    bool balkenNormal = false;       // the bar leaves its running mode now
    std::optional<int> prozent;      // the bar's new percentage
    std::optional<std::string> inhalt;  // the page's new content
  };
  // What has been drawn so far.
  struct Zaehler {
    int moduswechsel = 0;
    int balkenstaende = 0;
    int inhalte = 0;
    int prozent = -1;  // the percentage drawn last; -1 while the bar runs
    std::string text;  // the step text drawn last
  };

  // Keeps the step for the next drawing, in place of one that waits; false when it is stale.
  bool Nimm(const Installationsschritt& schritt);
  // What the step that waits changes on the page; nothing when none waits or it changes nothing.
  std::optional<Zeichnung> Zeichne(const Anzeigetexte& texte, const std::filesystem::path& ziel);
  const Zaehler& Gezeichnet() const noexcept { return zaehler_; }

 private:
  std::optional<Installationsschritt> wartend_;
  std::optional<std::string> genommenerText_;
  std::int64_t genommenBis_ = 0;
  std::string letzterSchluessel_;
  bool balkenNormal_ = false;
  Zaehler zaehler_;
};

}  // namespace velmar::starter
