#include "Starter/Hauptprogramm.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stop_token>

#include "Plattform/Fehler.h"
#include "Plattform/Konsole.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Unterbrechung.h"
#include "Plattform/Zeitzone.h"
#include "Starter/Anzeige/Starteranzeige.h"
#include "Starter/Doppelklick.h"
#include "Starter/Katalog.h"
#include "Starter/PaketpruefungDesStarters.h"
#include "Starter/Startaufsicht.h"
#include "Starter/Starterbefehle.h"
#include "Starter/Starterprotokoll.h"
#include "Starter/Starterumgebung.h"

namespace velmar::starter {

namespace {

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
  std::unique_ptr<Starterbefehle> alle;
  try {
    std::stop_source abbruch;
    Unterbrechung unterbrechung(abbruch);

    alle = std::make_unique<Starterbefehle>(Starterumgebung::Eigene(PaketpruefungDesStarters()));
    Starterbefehle& befehle = *alle;
    // The double-click flow cancels through the source itself (its window has a cancel button).
    const std::string programm = eigenerPfad ? dateien::Utf8(*eigenerPfad) : std::string();
    const Katalogeintrag* doppelklick = args.empty() ? Katalog::AusProgrammname(programm) : nullptr;
    // The uninstall entry's "Change" runs the installer copy with "--aendern".
    const Katalogeintrag* aendern =
        args == std::vector<std::string>{"--aendern"} ? Katalog::AusInstaller(programm) : nullptr;
    const int code = doppelklick != nullptr ? Doppelklick::AusfuehrenAsync(befehle, *doppelklick, eigenerPfad, abbruch)
                     : aendern != nullptr   ? Doppelklick::AendernAsync(befehle, *aendern, eigenerPfad, abbruch)
                                            : befehle.AufrufAsync(args, eigenerPfad, &Konsole::AnAufrufer,
                                                                  abbruch.get_token());
    // An unfinished download ends with the process, before any static object goes;
    // so does the toolkit's thread that a lost display left stuck in its X library.
    if (Startaufsicht::VorladenVerlassen() || Starteranzeige::AnzeigeWeg()) {
      std::fflush(nullptr);
      std::_Exit(code);
    }
    return code;
  } catch (const Fehler& fehler) {
    // A failure of the user's system that no command handled (a full disk during the
    // set-up, a read-only folder) is in the launcher log too, where it can be written.
    if (alle && fehler.IstEinAusgabeOderZugriff()) {
      Starterprotokoll(alle->Umgebung()).Melde(fehler.what());
      return AbnormalesEnde;
    }
    SchreibeFehler(fehler.what());
    return AbnormalesEnde;
  } catch (const std::exception& fehler) {
    SchreibeFehler(fehler.what());
    return AbnormalesEnde;
  }
}

}  // namespace velmar::starter
