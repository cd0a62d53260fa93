#include "Starter/Hauptprogramm.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stop_token>

#include "Plattform/Konsole.h"
#include "Plattform/Unterbrechung.h"
#include "Plattform/Zeitzone.h"
#include "Starter/Katalog.h"
#include "Starter/PaketpruefungDesStarters.h"
#include "Starter/Starterbefehle.h"
#include "Starter/Starterumgebung.h"

namespace velmar::starter {

namespace {

// The double-click installer is not part of this build yet.
int DoppelklickAsync(Starterbefehle& befehle, const Katalogeintrag&, const std::optional<std::filesystem::path>&,
                     std::stop_source&) {
  befehle.Melde("Die Installation per Doppelklick ist in dieser Fassung des Starters noch nicht verfügbar.");
  return 1;
}

void SchreibeFehler(const char* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace

int Hauptprogramm(const std::vector<std::string>& args, const std::optional<std::filesystem::path>& eigenerPfad) {
  // Before the interrupt thread: it changes the environment. Every package check
  // reads thousands of member times.
  system::FestigeZeitzone();
  try {
    std::stop_source abbruch;
    Unterbrechung unterbrechung(abbruch);

    Starterbefehle befehle(Starterumgebung::Eigene(PaketpruefungDesStarters()));
    if (args.empty()) {
      // The double-click flow cancels through the source itself (its window has a cancel button).
      if (const auto* eintrag = Katalog::AusProgrammname(eigenerPfad ? eigenerPfad->string() : std::string()))
        return DoppelklickAsync(befehle, *eintrag, eigenerPfad, abbruch);
    }
    const int code = befehle.AufrufAsync(args, eigenerPfad, &Konsole::AnAufrufer, abbruch.get_token());
    // An unfinished download ends with the process, before any static object goes.
    if (Starterbefehle::VorladenVerlassen()) {
      std::fflush(nullptr);
      std::_Exit(code);
    }
    return code;
  } catch (const std::exception& fehler) {
    SchreibeFehler(fehler.what());
    return AbnormalesEnde;
  }
}

}  // namespace velmar::starter
