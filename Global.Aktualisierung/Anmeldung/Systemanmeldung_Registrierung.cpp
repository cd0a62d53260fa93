// The Windows half of Systemanmeldung. Portable code on the registry facility: on
// other systems every call reports that there is no registry.
#include "Global.Aktualisierung/Anmeldung/Systemanmeldung.h"

#include "Plattform/Fehler.h"
#include "Plattform/Registrierung.h"

namespace velmar::aktualisierung {

namespace {

using registrierung::Schluessel;

// HatSystemvorgabe compares the caller's tree with this path and also looks below it in the
// machine's half of the registry, so both lookups stay on the same folder.
constexpr std::string_view StandardKlassen = "Software\\Classes";
constexpr std::string_view Vorgabe = "";  // the default value has the empty name

std::string Pfad(std::string_view oben, std::string_view unten) {
  return std::string(oben) + "\\" + std::string(unten);
}

// The prefix, a dot and the bare extension: "Velmar" and "txt" give "Velmar.txt". Registration and
// removal both build the name here; if the form changed, removal would no longer find what an
// earlier registration wrote.
std::string ProgId(std::string_view praefix, const Dateityp& typ) {
  return std::string(praefix) + "." + typ.Endung;
}

std::string Endungsschluessel(std::string_view klassen, const Dateityp& typ) {
  return Pfad(klassen, "." + typ.Endung);
}

// A value that is missing and one that is there but empty both count as no default.
bool HatText(const std::optional<std::string>& wert) { return wert && !wert->empty(); }

// An empty name would make the key path that of the whole folder above it.
void Benannt(std::string_view name, std::string_view argument) {
  if (name.empty()) WirfArgument(argument);
}

}  // namespace

// For each type the key that describes the program is filled first, and only then does the
// extension refer to it, so the extension does not point to a key without a command.
void Systemanmeldung::DateitypenWindows(std::string_view befehl, std::string_view symbol, std::string_view praefix,
                                        const std::vector<Dateityp>& dateitypen, std::string_view klassen) {
  for (const auto& typ : dateitypen) {
    Benannt(typ.Endung, "Endung");
    const std::string progid = ProgId(praefix, typ);
    const Schluessel programm = Schluessel::Benutzer(Pfad(klassen, progid));
    programm.SetzeText(Vorgabe, typ.Beschreibung);
    programm.Unter("DefaultIcon").SetzeText(Vorgabe, symbol);
    programm.Unter("shell\\open\\command").SetzeText(Vorgabe, befehl);

    const Schluessel endung = Schluessel::Benutzer(Endungsschluessel(klassen, typ));
    // The value's name carries the offer and its content stays empty, so the offers of other
    // programs beside it are untouched.
    endung.Unter("OpenWithProgids").SetzeLeer(progid);
    // The user's choice and the machine's stay; the product is then one of the offers.
    if (!HatText(endung.Text(Vorgabe)) && !HatSystemvorgabe(klassen, typ.Endung)) endung.SetzeText(Vorgabe, progid);
  }
}

void Systemanmeldung::DateitypenWindowsEntfernen(std::string_view praefix,
                                                 const std::vector<Dateityp>& dateitypen,
                                                 std::string_view klassen) {
  for (const auto& typ : dateitypen) {
    Benannt(typ.Endung, "Endung");
    const std::string progid = ProgId(praefix, typ);
    Schluessel::LoescheBenutzerBaum(Pfad(klassen, progid));
    // Opened only if it exists, so that removal does not create the key it is meant to clean up.
    const auto endung = Schluessel::BenutzerFallsDa(Endungsschluessel(klassen, typ));
    if (!endung) continue;
    if (const auto angebote = endung->UnterFallsDa("OpenWithProgids")) angebote->LoescheWert(progid);
    // Only a default that still names this product goes; one the user has since given to another
    // program stays, and so does the extension's key itself.
    if (endung->Text(Vorgabe) == progid) endung->LoescheWert(Vorgabe);
  }
}

// The machine's default matters only for the standard tree. With any other folder as `klassen` the
// answer is false without a look at the machine.
bool Systemanmeldung::HatSystemvorgabe(std::string_view klassen, std::string_view endung) {
  if (klassen != StandardKlassen) return false;
  const auto maschine = Schluessel::MaschineFallsDa(Pfad(StandardKlassen, "." + std::string(endung)));
  return maschine && HatText(maschine->Text(Vorgabe));
}

void Systemanmeldung::SchemaWindows(std::string_view programm, std::string_view klassen, std::string_view schema,
                                    std::string_view anzeigename, const std::optional<std::string>& befehl,
                                    const std::optional<std::string>& symbol) {
  Benannt(schema, "schema");
  // The quotes keep a path with spaces together: C:\My Apps\velmar.exe is one word of the command,
  // not two.
  const std::string gequotet = "\"" + std::string(programm) + "\"";
  const Schluessel s = Schluessel::Benutzer(Pfad(klassen, schema));
  s.SetzeText(Vorgabe, "URL:" + std::string(anzeigename));
  // Windows takes the key for a URL scheme because this value exists; its content may be empty.
  s.SetzeText("URL Protocol", "");
  s.Unter("DefaultIcon").SetzeText(Vorgabe, symbol.value_or(gequotet + ",0"));
  s.Unter("shell\\open\\command").SetzeText(Vorgabe, befehl.value_or(gequotet + " \"%1\""));
}

void Systemanmeldung::DeinstallationWindows(const Deinstallationseintrag& e, std::string_view deinstallation) {
  Benannt(e.Schluessel, "Schluessel");
  const Schluessel k = Schluessel::Benutzer(Pfad(deinstallation, e.Schluessel));
  k.SetzeText("DisplayName", e.Anzeigename);
  k.SetzeText("DisplayIcon", e.Symbol);
  k.SetzeText("Publisher", e.Herausgeber);
  if (e.Fassung) k.SetzeText("DisplayVersion", *e.Fassung);
  k.SetzeText("UninstallString", e.Deinstallieren);
  k.SetzeText("InstallLocation", e.Ort);
  // Both branches set the same pair of values, so registering again without a change command also
  // clears the ModifyPath of an earlier registration.
  if (e.Aendern) {
    k.SetzeText("ModifyPath", *e.Aendern);
    k.SetzeZahl("NoModify", 0);
  } else {
    k.LoescheWert("ModifyPath");
    k.SetzeZahl("NoModify", 1);
  }
  k.SetzeZahl("NoRepair", 1);
}

void Systemanmeldung::DeinstallationWindowsEntfernen(std::string_view schluessel, std::string_view deinstallation) {
  // Checked before anything is deleted: with an empty name the path would end at the folder that
  // holds the entries of other programs too.
  Benannt(schluessel, "schluessel");
  Schluessel::LoescheBenutzerBaum(Pfad(deinstallation, schluessel));
}

}  // namespace velmar::aktualisierung
