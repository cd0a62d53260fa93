#include "Starter/Starterbefehle.h"

#include <algorithm>
#include <utility>

#include "Global.Aktualisierung.Starter/Startlink.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"
#include "Plattform/Zeitpunkt.h"
#include "Starter/Katalog.h"
#include "Starter/Anzeige/Starteranzeige.h"
#include "Starter/Anzeige/Terminalzeile.h"

namespace velmar::starter {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";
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
  if (anzeige) anzeige->Zeige(eintrag->Anzeigename, befehle.ProduktOrt(produkt), ohneFenster);
  auto fehler = befehle.InstalliereAsync(produkt, desktop, quelle, std::move(abbruch), anzeige.get());
  if (anzeige && !fehler)
    if (const auto angaben = befehle.Angaben(produkt)) anzeige->Fertig(*angaben);
  return fehler;
}

}  // namespace

Starterbefehle::Starterbefehle(Starterumgebung umgebung) : umgebung_(std::move(umgebung)) {}

int Starterbefehle::AufrufAsync(const std::vector<std::string>& args,
                                const std::optional<std::filesystem::path>& eigenerPfad,
                                const std::function<void()>& konsoleAnbinden, std::stop_token abbruch) {
  // The launcher files an earlier set-up moved aside, once no launcher runs from them.
  aktualisierung::BeiseiteWeg(umgebung_.Starter());
  // A link comes from the desktop, not from a console: nothing to attach.
  if (!args.empty() && IstLink(args.front())) {
    if (args.size() > 1) {
      Melde("Link abgelehnt: " + args.front() + " (weitere Argumente)");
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
      Melde("--starte verträgt keinen anderen Befehl.");
      return 2;
    }
    return StarteAsync(*produkt, ProduktArgumente(args), quelle, std::move(abbruch));
  }
  if (Kommt(schalter, "--einrichten")) {
    if (!eigenerPfad || eigenerPfad->empty()) throw Fehler(Fehlerart::UngueltigeOperation, "Eigener Pfad unbekannt.");
    if (auto fehler = Unbenennbar()) {
      Melde(*fehler);
      return 1;
    }
    Einrichten(*eigenerPfad);
    return 0;
  }
  if (const auto produkt = WertVon(schalter, "--installiere")) {
    // Run from a download folder, the launcher sets itself up before it writes
    // shortcuts and registrations that name the installed one.
    einrichtenAus_ = eigenerPfad;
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
    Melde("Link abgelehnt: " + link);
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

void Starterbefehle::Melde(std::string_view meldung) const {
  std::string eintrag = LokaleZeitJetzt();
  eintrag += ' ';
  eintrag += meldung;
  eintrag += "\r\n";
  try {
    dateien::ErstelleOrdner(Protokoll());
    // One append per entry and no lock: every launcher of the user shares the file.
    // Kept below a bound like the product's log, so a product that restarts for ever
    // cannot fill the disk with it.
    dateien::HaengeAnRotierend(Protokoll() / "starter.log", eintrag, Bom, Protokollgrenze);
  } catch (const Fehler& fehler) {
    if (!fehler.IstEinAusgabeOderZugriff()) throw;
  }
  SchreibeZeile(meldung);
}

std::filesystem::path Starterbefehle::Protokoll() const { return umgebung_.Basis / "protokoll"; }

std::filesystem::path Starterbefehle::ProduktOrt(std::string_view produkt) const {
  return umgebung_.Basis / "produkte" / dateien::Pfad(produkt);
}

std::string Starterbefehle::Unbekannt(std::string_view produkt) const {
  std::string liste;
  for (const auto& eintrag : Katalog::Alle()) {
    if (!liste.empty()) liste += ", ";
    liste += eintrag.Produkt;
  }
  std::string meldung = "Unbekanntes Produkt „" + std::string(produkt) + "“. Der Starter kennt: " + liste + ".";
  Melde(meldung);
  return meldung;
}

}  // namespace velmar::starter
