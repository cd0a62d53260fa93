#include "Starter/Starterbefehle.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "Global.Aktualisierung.Starter/Startlink.h"
#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Global.Aktualisierung/Anmeldung/Desktopwerkzeuge.h"
#include "Global.Aktualisierung/Anmeldung/Systemanmeldung.h"
#include "Global.Aktualisierung/Anmeldung/Verknuepfungen.h"
#include "Plattform/Dateien.h"
#include "Plattform/Einzig.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"
#include "Starter/Katalog.h"
#include "Starter/Anzeige/Starteranzeige.h"
#include "Starter/Anzeige/Terminalzeile.h"

namespace velmar::starter {

namespace {

namespace fs = std::filesystem;
using aktualisierung::Ablage;
using aktualisierung::Systemanmeldung;
using aktualisierung::Verknuepfungen;

constexpr std::string_view Ende = "--";

// One line on the error stream with a single write, so lines of concurrent launchers
// do not mix; a progress line on the terminal is drawn again below it.
void SchreibeZeile(std::string_view zeile) { Terminalzeile::Fehlerstrom().Schreibe(zeile); }

bool IstLink(std::string_view argument) {
  constexpr std::string_view schema = "velmar:";
  return argument.size() >= schema.size() && text::GleichOhneAsciiFall(argument.substr(0, schema.size()), schema);
}

bool Kommt(const std::vector<std::string>& schalter, std::string_view name) {
  return std::find(schalter.begin(), schalter.end(), name) != schalter.end();
}

// The argument right after the first occurrence of the switch; nothing when the
// switch is missing or the last one.
std::optional<std::string> WertVon(const std::vector<std::string>& schalter, std::string_view name) {
  const auto stelle = std::find(schalter.begin(), schalter.end(), name);
  if (stelle == schalter.end() || std::next(stelle) == schalter.end()) return std::nullopt;
  return *std::next(stelle);
}

// Everything after the first "--": the product's own arguments.
std::vector<std::string> ProduktArgumente(const std::vector<std::string>& args) {
  const auto ende = std::find(args.begin(), args.end(), Ende);
  if (ende == args.end()) return {};
  return {std::next(ende), args.end()};
}

int Exitcode(const std::optional<std::string>& fehler) { return fehler ? 1 : 0; }

// "--installiere" typed in a terminal shows its progress line there, and at the end
// what was installed where. Elsewhere (a script, a file) it installs without a display.
std::optional<std::string> InstalliereImTerminal(Starterbefehle& befehle, const std::string& produkt, bool desktop,
                                                 const std::optional<std::string>& quelle, std::stop_token abbruch) {
  const Katalogeintrag* eintrag = Katalog::Finde(produkt);
  const auto anzeige = eintrag != nullptr ? Starteranzeige::ImTerminal(befehle.Umgebung().Orte.Desktop) : nullptr;
  // The terminal cancels through the process's interrupt, not through the display;
  // the display learns of it, to end its progress line where the interrupt key's
  // echo stands.
  std::stop_source ohneFenster;
  const std::stop_callback weiter(abbruch, [&ohneFenster] { ohneFenster.request_stop(); });
  if (anzeige)
    anzeige->Zeige(eintrag->Anzeigename, Produktablage(befehle.Umgebung()).ProduktOrt(produkt), ohneFenster);
  auto fehler = befehle.InstalliereAsync(produkt, desktop, quelle, std::move(abbruch), anzeige.get());
  if (anzeige && !fehler)
    if (const auto angaben = Produktanmeldung(befehle.Umgebung()).Angaben(produkt)) anzeige->Fertig(*angaben);
  return fehler;
}

}  // namespace

Starterbefehle::Starterbefehle(Starterumgebung umgebung) : umgebung_(std::move(umgebung)) {}

int Starterbefehle::AufrufAsync(const std::vector<std::string>& args,
                                const std::optional<std::filesystem::path>& eigenerPfad,
                                const std::function<void()>& konsoleAnbinden, std::stop_token abbruch) {
  // The launcher files an earlier set-up moved aside, once no launcher runs from them.
  aktualisierung::BeiseiteWeg(umgebung_.Starter());
  // Run from a download folder, the launcher sets itself up before an install (its
  // own, or the first start's, or a link's) writes shortcuts and registrations that
  // name the installed one.
  einrichtenAus_ = eigenerPfad;
  // A link comes from the desktop, not from a console: nothing to attach.
  if (!args.empty() && IstLink(args.front())) {
    if (args.size() > 1) {
      protokoll_.Melde("Link abgelehnt: " + args.front() + " (weitere Argumente)");
      return 2;
    }
    return LinkAsync(args.front(), std::move(abbruch));
  }
  if (konsoleAnbinden) konsoleAnbinden();

  const auto schalter = Schalter(args);
  const auto quelle = WertVon(schalter, "--quelle");

  if (const auto produkt = WertVon(schalter, "--starte")) {
    const bool andererBefehl = std::any_of(Befehlsschalter.begin(), Befehlsschalter.end(),
                                           [&](std::string_view befehl) { return Kommt(schalter, befehl); });
    if (andererBefehl) {
      protokoll_.Melde("--starte verträgt keinen anderen Befehl.");
      return 2;
    }
    return StarteAsync(*produkt, ProduktArgumente(args), quelle, std::move(abbruch));
  }
  if (Kommt(schalter, "--einrichten")) {
    if (!eigenerPfad || eigenerPfad->empty()) throw Fehler(Fehlerart::UngueltigeOperation, "Eigener Pfad unbekannt.");
    if (auto fehler = anmeldung_.Unbenennbar()) {
      protokoll_.Melde(*fehler);
      return 1;
    }
    Einrichten(*eigenerPfad);
    return 0;
  }
  if (const auto produkt = WertVon(schalter, "--installiere")) {
    return Exitcode(InstalliereImTerminal(*this, *produkt, Kommt(schalter, "--desktop"), quelle, std::move(abbruch)));
  }
  if (const auto produkt = WertVon(schalter, "--entferne")) return Exitcode(Entferne(*produkt));

  SchreibeZeile(Aufruf);
  return 2;
}

std::vector<std::string> Starterbefehle::Schalter(const std::vector<std::string>& args) {
  return {args.begin(), std::find(args.begin(), args.end(), Ende)};
}

int Starterbefehle::LinkAsync(const std::string& link, std::stop_token abbruch) {
  const auto auftrag = anbindung::Startlink::Lies(link);
  if (!auftrag || Katalog::Finde(auftrag->Produkt) == nullptr) {
    protokoll_.Melde("Link abgelehnt: " + link);
    return 2;
  }
  switch (auftrag->Befehl) {
    case anbindung::Startbefehl::Starte:
      return StarteAsync(auftrag->Produkt, {}, std::nullopt, std::move(abbruch));
    case anbindung::Startbefehl::Installiere:
      return Exitcode(InstalliereAsync(auftrag->Produkt, false, std::nullopt, std::move(abbruch), nullptr));
  }
  return 2;
}

std::string Starterbefehle::Unbekannt(std::string_view produkt) const {
  std::string liste;
  for (const auto& eintrag : Katalog::Alle()) {
    if (!liste.empty()) liste += ", ";
    liste += eintrag.Produkt;
  }
  std::string meldung = "Unbekanntes Produkt „" + std::string(produkt) + "“. Der Starter kennt: " + liste + ".";
  protokoll_.Melde(meldung);
  return meldung;
}

int Starterbefehle::StarteAsync(const std::string& produkt, const std::vector<std::string>& produktArgumente,
                                const std::optional<std::string>& quelle, std::stop_token abbruch) {
  const Katalogeintrag* eintrag = Katalog::Finde(produkt);
  if (eintrag == nullptr) {
    Unbekannt(produkt);
    return 2;
  }
  const auto einzig = Einzig::Versuche(sperren_.Sperrordner(), sperren_.Sperre(produkt));
  if (!einzig) return aufsicht_.NebenAufsicht(*eintrag, produktArgumente);
  // What a killed install left beside the shortcuts goes with the next command.
  anmeldung_.RaeumeAuf(*eintrag);
  try {
    if (quelle) quellwahl_.MerkeQuelle(produkt, *quelle);
    const auto ablage = std::make_shared<const Ablage>(ablagen_.NeueAblage(*eintrag));
    // Nothing installed yet: the install command first (it has logged its error, a
    // cancellation included: a start that installed nothing failed).
    if (!ablage->LiesStand()->Aktiv && InstalliereAsync(produkt, false, std::nullopt, abbruch, nullptr)) return 1;
    return aufsicht_.Beaufsichtige(*eintrag, ablage, produktArgumente, std::move(abbruch));
  } catch (const Fehler& fehler) {
    // A cancellation anywhere ends the command as a success, after its clean-up
    // (product stopped, restart file deleted, preload given its time, lock released).
    if (fehler.Art() != Fehlerart::Abbruch) throw;
    return 0;
  }
}

std::optional<std::string> Starterbefehle::InstalliereAsync(const std::string& produkt, bool desktop,
                                                            const std::optional<std::string>& quelle,
                                                            std::stop_token abbruch, IStarteranzeige* anzeige) {
  const Katalogeintrag* eintrag = Katalog::Finde(produkt);
  if (eintrag == nullptr) return Unbekannt(produkt);
  // Before anything is fetched: a launcher no shortcut could start is no installation.
  if (auto fehler = anmeldung_.Unbenennbar()) {
    protokoll_.Melde(*fehler);
    return fehler;
  }
  const Ablage ablage = ablagen_.NeueAblage(*eintrag);
  if (quelle) quellwahl_.MerkeQuelle(produkt, *quelle);

  if (!ablage.LiesStand()->Aktiv) {
    std::optional<std::string> fehler;
    try {
      const auto q = quellwahl_.Quelle(*eintrag);
      fehler = lader_.LadenAsync(ablage, *q, true, abbruch, anzeige);
    } catch (const Fehler& f) {
      if (f.Art() != Fehlerart::Abbruch) throw;
    }
    // A download that the cancellation broke off fails like any other: it is the cancellation.
    if (abbruch.stop_requested()) fehler = "Installation abgebrochen.";
    // A target the switch rules refuse (a blocked version) leaves nothing to start:
    // that is no installation.
    else if (!fehler && !ablage.LiesStand()->Aktiv)
      fehler = "Die Quelle bietet keine Fassung von " + eintrag->Anzeigename + ", die sich verwenden lässt.";
    if (fehler) {
      protokoll_.Melde(*fehler);
      return fehler;
    }
  }

  // Shortcuts and registrations under the intake lock, for which a removal waits: a
  // removal that ran before it took the product away, and nothing is registered for it.
  std::optional<Einzig> aufnahme;
  try {
    aufnahme = sperren_.WarteAufAufnahme(produkt, abbruch);
  } catch (const Fehler& f) {
    if (f.Art() != Fehlerart::Abbruch) throw;
  }
  std::optional<std::string> fehler;
  if (abbruch.stop_requested())
    fehler = "Installation abgebrochen.";
  else if (!aufnahme)
    fehler = "Ein anderer Starter nimmt gerade eine Fassung von „" + produkt + "“ auf.";
  else if (!ablage.LiesStand()->Aktiv)
    fehler = eintrag->Anzeigename + " wurde während der Installation entfernt.";
  if (fehler) {
    protokoll_.Melde(*fehler);
    return fehler;
  }

  // A launcher killed between its switch and the icon's take-over left the icon out.
  if (!symbole_.Symbol(produkt))
    symbole_.SymbolUebernehmen(produkt, ablage.Fassungsordner(*ablage.LiesStand()->Aktiv));

  // The command line's install by a launcher that was never set up (run from a
  // download folder) sets it up first: the shortcuts and registrations name the
  // installed launcher, which must then be there.
  if (einrichtenAus_ && !einrichtenAus_->empty() && !dateien::IstDatei(Umgebung().Starter()))
    Einrichten(*einrichtenAus_);
  if (anzeige != nullptr) anzeige->Report({"Legt die Verknüpfungen an …", 0, 0});
  Verknuepfungen::Anlegen(anmeldung_.Verknuepfung(*eintrag), Umgebung().Orte, Umgebung().Rid, desktop,
                          anmeldung_.Werkzeugfrist());
  anmeldung_.MeldeDateitypen(*eintrag);
  if (anmeldung_.Linux()) aktualisierung::Desktopwerkzeuge::Auffrischen(Umgebung().Orte, anmeldung_.Werkzeugfrist());
  if (Umgebung().Registry)
    Systemanmeldung::DeinstallationWindows(*anmeldung_.AppsEintrag(produkt), Umgebung().Deinstallation);

  protokoll_.Melde(eintrag->Anzeigename + " " + ablage.LiesStand()->Aktiv.value_or("–") + " installiert in " +
                   dateien::Utf8(ablage.Ort()) + ".");
  return std::nullopt;
}

void Starterbefehle::Einrichten(const fs::path& eigenerPfad) { einrichtung_.Einrichten(eigenerPfad); }

std::optional<std::string> Starterbefehle::Entferne(const std::string& produkt) {
  const Katalogeintrag* eintrag = Katalog::Finde(produkt);
  if (eintrag == nullptr) return Unbekannt(produkt);
  const auto sperre = Einzig::Versuche(sperren_.Sperrordner(), sperren_.Sperre(produkt));
  if (!sperre) {
    std::string meldung = eintrag->Anzeigename + " läuft noch.";
    protokoll_.Melde(meldung);
    return meldung;
  }
  // An install takes its version in, and writes its shortcuts, under the intake lock:
  // the removal waits for it, so it never pulls the store away from under a download.
  auto aufnahme = Einzig::Versuche(sperren_.Sperrordner(), sperren_.Aufnahmesperre(produkt));
  if (!aufnahme) {
    protokoll_.Melde(eintrag->Anzeigename + " wird gerade installiert; die Entfernung wartet darauf.");
    aufnahme = sperren_.WarteAufAufnahme(produkt, {});
  }
  if (!aufnahme) {
    std::string meldung = eintrag->Anzeigename + " wird gerade installiert.";
    protokoll_.Melde(meldung);
    return meldung;
  }
  // In this order, each step skipping what is gone: a run broken off anywhere is
  // completed by the next one.
  Verknuepfungen::Entfernen(anmeldung_.Verknuepfung(*eintrag), Umgebung().Orte, Umgebung().Rid);
  anmeldung_.EntferneDateitypen(*eintrag);
  if (anmeldung_.Linux()) aktualisierung::Desktopwerkzeuge::Auffrischen(Umgebung().Orte, anmeldung_.Werkzeugfrist());
  if (Umgebung().Registry)
    Systemanmeldung::DeinstallationWindowsEntfernen("Velmar." + produkt, Umgebung().Deinstallation);
  ablagen_.NeueAblage(*eintrag).Entfernen();
  symbole_.EntferneSymbole(produkt);
  // The installer copy may be the very program that runs this.
  if (const auto installer = anmeldung_.Installer(*eintrag); installer && dateien::IstDatei(*installer))
    aktualisierung::TryWeg(*installer);
  protokoll_.Melde(eintrag->Anzeigename + " entfernt.");
  return std::nullopt;
}

}  // namespace velmar::starter
