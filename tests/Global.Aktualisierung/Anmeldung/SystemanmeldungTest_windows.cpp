/*
 * Runs the Windows side of system registration against the real registry: file types, link schemes
 * and uninstall entries. Most tests work below a Registrierungsbaum of their own and compare a
 * text dump of the whole subtree, so that a surplus or lost value shows as well as a wrong one.
 * One test has to use the user's real classes key, because the machine-wide default counts only
 * there, and it removes its ProgID again. The registering calls are repeated or changed to show
 * what a second run keeps, and the removing calls are repeated to show that missing keys are no
 * error.
 */
#include "Global.Aktualisierung/Anmeldung/Systemanmeldung.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Plattform/Fehler.h"
#include "Plattform/Registrierung.h"
#include "Plattform/System.h"
#include "Testhilfe/Registrierungsbaum.h"

namespace velmar::aktualisierung {
namespace {

using registrierung::Schluessel;
using registrierung::Werttyp;
using aktualisierung::Dateityp;
using test::Registrierungsbaum;
using test::Registrierungsinhalt;

// One type that already belongs to another program in the first test, and one that nobody has
// claimed there.
const std::vector<Dateityp> Typen = {
    {"sln", "Projektmappe", "application/x-ms-sln", "com.microsoft.sln", false, false},
    {"vxaml", "VXAML-Ansicht", "application/x-velmar-vxaml", "de.velmar.vxaml", true, true},
};
// "%1" stands for the opened file and is quoted so that a path with spaces arrives as one
// argument. The "--" before it separates the file from the launcher's own options.
const std::string Befehl = "\"C:\\V\\velmar.exe\" --starte studio -- \"%1\"";
const std::string Symbol = "\"C:\\V\\velmar.exe\",0";

// The two types take different ways. ".sln" already has a default, so it keeps "Anderes.sln" and
// only gains an offer under OpenWithProgids. ".vxaml" has none and gets "Velmar.Studio.vxaml" as
// its default as well. Both get a full ProgID key with name, icon and open command.
TEST(SystemanmeldungWindows, DateitypenAnlegenWiederholenUndEntfernen) {
  Registrierungsbaum klassen;
  // Another program's ProgID and the user's own choice for ".sln" were there first.
  Schluessel::Benutzer(klassen / ".sln").SetzeText("", "Anderes.sln");
  // An entry in this list is a value name without data, which is why it is written and dumped as
  // "Leer".
  Schluessel::Benutzer(klassen / ".sln\\OpenWithProgids").SetzeLeer("Anderes.sln");

  Systemanmeldung::DateitypenWindows(Befehl, Symbol, "Velmar.Studio", Typen, klassen.Pfad());
  // The dump is kept because the second registration has to reproduce it exactly.
  const std::string einmal = Registrierungsinhalt(klassen.Pfad());
  EXPECT_EQ(einmal,
            "[]\n"
            "[.sln]\n"
            "  @: Text = \"Anderes.sln\"\n"
            "[.sln\\OpenWithProgids]\n"
            "  Anderes.sln: Leer\n"
            "  Velmar.Studio.sln: Leer\n"
            "[.vxaml]\n"
            "  @: Text = \"Velmar.Studio.vxaml\"\n"
            "[.vxaml\\OpenWithProgids]\n"
            "  Velmar.Studio.vxaml: Leer\n"
            "[Velmar.Studio.sln]\n"
            "  @: Text = \"Projektmappe\"\n"
            "[Velmar.Studio.sln\\DefaultIcon]\n"
            "  @: Text = \"" + Symbol + "\"\n"
            "[Velmar.Studio.sln\\shell]\n"
            "[Velmar.Studio.sln\\shell\\open]\n"
            "[Velmar.Studio.sln\\shell\\open\\command]\n"
            "  @: Text = \"" + Befehl + "\"\n"
            "[Velmar.Studio.vxaml]\n"
            "  @: Text = \"VXAML-Ansicht\"\n"
            "[Velmar.Studio.vxaml\\DefaultIcon]\n"
            "  @: Text = \"" + Symbol + "\"\n"
            "[Velmar.Studio.vxaml\\shell]\n"
            "[Velmar.Studio.vxaml\\shell\\open]\n"
            "[Velmar.Studio.vxaml\\shell\\open\\command]\n"
            "  @: Text = \"" + Befehl + "\"\n");
  Systemanmeldung::DateitypenWindows(Befehl, Symbol, "Velmar.Studio", Typen, klassen.Pfad());
  EXPECT_EQ(Registrierungsinhalt(klassen.Pfad()), einmal);

  // Removal needs the same type list as the registration, since the ProgID names are put together
  // from the prefix and the extension: "Velmar.Studio" and "sln" give "Velmar.Studio.sln".
  Systemanmeldung::DateitypenWindowsEntfernen("Velmar.Studio", Typen, klassen.Pfad());
  // The ProgID keys, the offers and the default of ".vxaml" that pointed to us are gone, while the
  // other program's values stand. The extension keys stay even when empty.
  EXPECT_EQ(Registrierungsinhalt(klassen.Pfad()),
            "[]\n"
            "[.sln]\n"
            "  @: Text = \"Anderes.sln\"\n"
            "[.sln\\OpenWithProgids]\n"
            "  Anderes.sln: Leer\n"
            "[.vxaml]\n"
            "[.vxaml\\OpenWithProgids]\n");
  EXPECT_NO_THROW(Systemanmeldung::DateitypenWindowsEntfernen("Velmar.Studio", Typen, klassen.Pfad()));
}

// A machine-wide default keeps the registration from setting one for the user, but only when the
// classes path is exactly the standard one. With any other path the machine's classes have no
// bearing on the result.
TEST(SystemanmeldungWindows, SystemvorgabeZaehltNurFuerDieStandardklassen) {
  // Wine and Windows both give ".txt" a machine-wide program.
  const auto txt = Schluessel::MaschineFallsDa("Software\\Classes\\.txt");
  // A precondition of the cases below. The order of the checks matters, since neither the key nor
  // its value may be dereferenced before it is known to exist.
  ASSERT_TRUE(txt && txt->Text("") && !txt->Text("")->empty()) << "HKLM\\Software\\Classes\\.txt ohne Vorgabe";
  EXPECT_TRUE(Systemanmeldung::HatSystemvorgabe("Software\\Classes", "txt"));
  EXPECT_FALSE(Systemanmeldung::HatSystemvorgabe("Software\\Classes", "velmar-gibt-es-nicht"));
  // The path is compared as text: a trailing backslash already makes it a different path.
  EXPECT_FALSE(Systemanmeldung::HatSystemvorgabe("Software\\Classes\\", "txt"));

  Registrierungsbaum klassen;
  const std::vector<Dateityp> text = {{"txt", "Text", "text/plain", "", false, false}};
  // Same extension, but below the test's own tree: the machine's ".txt" does not count, so the
  // default is set.
  Systemanmeldung::DateitypenWindows(Befehl, Symbol, "Velmar.Test", text, klassen.Pfad());
  EXPECT_EQ(Schluessel::Benutzer(klassen / ".txt").Text(""), "Velmar.Test.txt");

  // Under the real classes path the machine's default keeps ".txt"; only the offer is added.
  const std::string progid = "Velmar.Test" + std::to_string(system::Prozessnummer());
  // Looked up without creating the key, so that the state before the call is recorded as it is. A
  // missing key and a missing default both end up as nullopt.
  const auto vorher = Schluessel::BenutzerFallsDa("Software\\Classes\\.txt");
  const auto vorgabeVorher = vorher ? vorher->Text("") : std::nullopt;
  Systemanmeldung::DateitypenWindows(Befehl, Symbol, progid, text, "Software\\Classes");
  const Schluessel benutzer = Schluessel::Benutzer("Software\\Classes\\.txt");
  // Whatever the user had before, a default or none, has to be there unchanged.
  EXPECT_EQ(benutzer.Text(""), vorgabeVorher);
  EXPECT_EQ(benutzer.Unter("OpenWithProgids").Typ(progid + ".txt"), Werttyp::Leer);
  // This case wrote to the user's real classes, so the removal is cleanup as well as the thing
  // under test. The process number in the ProgID keeps runs at the same time from removing each
  // other's keys.
  Systemanmeldung::DateitypenWindowsEntfernen(progid, text, "Software\\Classes");
  EXPECT_EQ(benutzer.Unter("OpenWithProgids").Typ(progid + ".txt"), std::nullopt);
  EXPECT_FALSE(Schluessel::BenutzerFallsDa("Software\\Classes\\" + progid + ".txt"));
}

// Without a command of its own, the scheme starts the given program with the link as its only
// argument and takes the icon from that program. A command and an icon passed in replace both.
TEST(SystemanmeldungWindows, SchemaMitUndOhneEigenenBefehl) {
  Registrierungsbaum klassen;
  Systemanmeldung::SchemaWindows("C:\\Users\\Jürgen\\velmar.exe", klassen.Pfad(), "velmar", "Velmar");
  const std::string einmal = Registrierungsinhalt(klassen / "velmar");
  // The value "URL Protocol" marks a class as a link scheme for Windows; it has to exist, and its
  // text is empty. The dump does not escape inner quotes, hence the doubled ones.
  EXPECT_EQ(einmal,
            "[]\n"
            "  @: Text = \"URL:Velmar\"\n"
            "  URL Protocol: Text = \"\"\n"
            "[DefaultIcon]\n"
            "  @: Text = \"\"C:\\Users\\Jürgen\\velmar.exe\",0\"\n"
            "[shell]\n"
            "[shell\\open]\n"
            "[shell\\open\\command]\n"
            "  @: Text = \"\"C:\\Users\\Jürgen\\velmar.exe\" \"%1\"\"\n");
  Systemanmeldung::SchemaWindows("C:\\Users\\Jürgen\\velmar.exe", klassen.Pfad(), "velmar", "Velmar");
  EXPECT_EQ(Registrierungsinhalt(klassen / "velmar"), einmal);

  Systemanmeldung::SchemaWindows("C:\\V\\velmar.exe", klassen.Pfad(), "velmar-studio", "Velmar Studio", Befehl,
                                 "\"C:\\V\\symbole\\studio.ico\",0");
  const Schluessel studio = Schluessel::Benutzer(klassen / "velmar-studio");
  EXPECT_EQ(studio.Text(""), "URL:Velmar Studio");
  EXPECT_EQ(studio.Unter("shell\\open\\command").Text(""), Befehl);
  EXPECT_EQ(studio.Unter("DefaultIcon").Text(""), "\"C:\\V\\symbole\\studio.ico\",0");
}

// Follows one uninstall entry through its life: complete, written again with two optional fields
// missing, and removed next to a foreign entry.
TEST(SystemanmeldungWindows, DeinstallationseintragMitUndOhneAendern) {
  Registrierungsbaum deinstallation;
  Deinstallationseintrag eintrag{.Schluessel = "Velmar.studio",
                           .Anzeigename = "Velmar Studio",
                           .Symbol = "\"C:\\V\\velmar.exe\",0",
                           .Fassung = "1.2.3.4",
                           .Deinstallieren = "\"C:\\V\\velmar.exe\" --entferne studio",
                           .Ort = "C:\\V\\produkte\\studio",
                           .Aendern = "\"C:\\V\\installer\\velmar-studio-installer.exe\" --aendern",
                           .Herausgeber = "Velmar GmbH"};
  // A neighbour under the same parent, which must outlast the removal below.
  Schluessel::Benutzer(deinstallation / "Anderes").SetzeText("DisplayName", "Anderes");
  Systemanmeldung::DeinstallationWindows(eintrag, deinstallation.Pfad());
  // NoModify follows from the modify command: with one it is 0 and ModifyPath is set, without one
  // it is 1. NoRepair is 1 in both cases.
  EXPECT_EQ(Registrierungsinhalt(deinstallation / "Velmar.studio"),
            "[]\n"
            "  DisplayIcon: Text = \"\"C:\\V\\velmar.exe\",0\"\n"
            "  DisplayName: Text = \"Velmar Studio\"\n"
            "  DisplayVersion: Text = \"1.2.3.4\"\n"
            "  InstallLocation: Text = \"C:\\V\\produkte\\studio\"\n"
            "  ModifyPath: Text = \"\"C:\\V\\installer\\velmar-studio-installer.exe\" --aendern\"\n"
            "  NoModify: Zahl = 0\n"
            "  NoRepair: Zahl = 1\n"
            "  Publisher: Text = \"Velmar GmbH\"\n"
            "  UninstallString: Text = \"\"C:\\V\\velmar.exe\" --entferne studio\"\n");

  // Without a modify command and without a version: the older version stays.
  eintrag.Aendern.reset();
  eintrag.Fassung.reset();
  Systemanmeldung::DeinstallationWindows(eintrag, deinstallation.Pfad());
  const Schluessel k = Schluessel::Benutzer(deinstallation / "Velmar.studio");
  // The two missing fields are treated differently. An old ModifyPath is deleted, since it would
  // contradict NoModify = 1, while an old DisplayVersion is left as it was.
  EXPECT_EQ(k.Typ("ModifyPath"), std::nullopt);
  EXPECT_EQ(k.Zahl("NoModify"), 1u);
  EXPECT_EQ(k.Zahl("NoRepair"), 1u);
  EXPECT_EQ(k.Text("DisplayVersion"), "1.2.3.4");

  Systemanmeldung::DeinstallationWindowsEntfernen("Velmar.studio", deinstallation.Pfad());
  EXPECT_NO_THROW(Systemanmeldung::DeinstallationWindowsEntfernen("Velmar.studio", deinstallation.Pfad()));
  EXPECT_EQ(Registrierungsinhalt(deinstallation.Pfad()), "[]\n[Anderes]\n  DisplayName: Text = \"Anderes\"\n");
  // An empty key name would name the whole uninstall folder.
  EXPECT_THROW(Systemanmeldung::DeinstallationWindowsEntfernen("", deinstallation.Pfad()), Fehler);
}

}  // namespace
}  // namespace velmar::aktualisierung
