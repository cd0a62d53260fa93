/*
 * Creates and removes the shortcuts of a product for each system family and lets foreign readers
 * judge them: a reader of link files, xmllint and Python's plistlib, a desktop-entry check, gio
 * and xdg-open. Because the family is chosen by the platform name passed in, the Windows links and
 * macOS bundles are written and read here too. Studio describes the product, OrteIn places the
 * folders beneath a TempOrdner, and the results of Anlegen are the paths that the tests then open.
 * The launch tests go furthest: a small script stands in as launcher and writes down its
 * arguments, which shows whether the escaping survives every reader on the way.
 */
#include "Global.Aktualisierung/Anmeldung/Verknuepfungen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Bauwerte.h"
#include "Global.Aktualisierung/Anmeldung/Desktopwerkzeuge.h"
#include "Global.Paketvertrag/Namen.h"
#include "tests/Global.Aktualisierung/Peers.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using aktualisierung::Dateityp;
using aktualisierung::Systemorte;
using test::Lies;
using test::TempOrdner;

// None of these folders exists at first, so creating a shortcut has to create them. "share" and
// "config" come back as XDG_DATA_HOME and XDG_CONFIG_HOME in the xdg-open call below.
Systemorte OrteIn(const TempOrdner& t) {
  return {.Startmenue = t / "Startmenü" / "Programme",
          .Desktop = t / "Schreibtisch",
          .Anwendungen = t / "share" / "applications",
          .Konfiguration = t / "config"};
}

// In the desktop entry these become MIME names in this order, followed by the schemes.
const std::vector<Dateityp> Typen = {
    {"sln", "Projektmappe", "application/x-ms-sln", "com.microsoft.sln", false, false},
    {"vxaml", "VXAML-Ansicht", "application/x-velmar-vxaml", "de.velmar.vxaml", true, true},
};

// The studio as the install command describes it, on the given system.
Produktverknuepfung Studio(std::string starter) {
  // The types and the scheme together make the entry accept links as well as files. The tests
  // clear or replace single fields to reach the other forms.
  return {.Produkt = "studio",
          .Anzeigename = "Velmar Studio",
          .Starter = std::move(starter),
          .Kennung = "de.velmar.studio",
          .Dateitypen = Typen,
          .Schemata = std::vector<std::string>{"velmar-studio"}};
}

// Python's plistlib serves as an independent reader. Sorted keys make the output comparable as one
// string, whatever order the property list has, and the print call adds a final line feed.
std::string PlistAlsJson(const fs::path& plist) {
  return test::FuehreOderWirf({"python3", "-c",
                               "import json, plistlib, sys\n"
                               "print(json.dumps(plistlib.load(open(sys.argv[1], 'rb')), sort_keys=True))",
                               plist.string()});
}

// Runs over each known platform name, so a newly added one is tested without a change here. What
// is neither Windows nor macOS is expected to behave like Linux.
TEST(Verknuepfungen, JedeFamilieLegtIhrePfadeAnDieIhreLeserAnnehmen) {
  for (std::string_view rid : Rid::Bekannte) {
    SCOPED_TRACE(rid);
    TempOrdner t;
    const Systemorte orte = OrteIn(t);
    const bool windows = Rid::IstWindows(rid), mac = rid.starts_with("osx-");
    const std::string starter = windows ? "C:\\Users\\Jürgen\\AppData\\Local\\Velmar\\velmar.exe"
                                        : (t / "Velmar" / "velmar").string();
    const Produktverknuepfung p = Studio(starter);

    // The order is part of the contract: the menu or applications entry comes first, the desktop
    // one second. That is why front() is what remains without a desktop shortcut. A macOS bundle
    // has no second place, so both calls give the same single path there.
    const std::vector<fs::path> erwartet =
        windows ? std::vector<fs::path>{t / "Startmenü" / "Programme" / "Velmar" / "Velmar Studio.lnk",
                                        t / "Schreibtisch" / "Velmar Studio.lnk"}
        : mac   ? std::vector<fs::path>{t / "share" / "applications" / "Velmar Studio.app"}
                : std::vector<fs::path>{t / "share" / "applications" / "velmar-studio.desktop",
                                        t / "Schreibtisch" / "velmar-studio.desktop"};
    EXPECT_EQ(Verknuepfungen::Pfade(p, orte, rid, true), erwartet);
    EXPECT_EQ(Verknuepfungen::Pfade(p, orte, rid, false), std::vector<fs::path>{erwartet.front()});
    // Stops here on a mismatch, because the loop below opens exactly these paths.
    ASSERT_EQ(Verknuepfungen::Anlegen(p, orte, rid, true), erwartet);

    for (const auto& pfad : erwartet) {
      if (windows) {
        const auto link = test::LnkInfo(pfad);
        EXPECT_EQ(link.at("Local path"), starter);
        EXPECT_EQ(link.at("Command line arguments"), "--starte studio");
        // The working folder is derived from the launcher's path, and the icon falls back to the
        // launcher itself because Studio sets none.
        EXPECT_EQ(link.at("Working directory"), "C:\\Users\\Jürgen\\AppData\\Local\\Velmar");
        EXPECT_EQ(link.at("Icon location"), starter);
        EXPECT_EQ(link.at("Description"), "Velmar Studio");
      } else if (mac) {
        test::FuehreOderWirf({"xmllint", "--noout", (pfad / "Contents" / "Info.plist").string()});
        EXPECT_NE(PlistAlsJson(pfad / "Contents" / "Info.plist").find("\"CFBundleExecutable\": \"velmar-studio\""),
                  std::string::npos);
        // "$@" hands the script's own arguments on unchanged, behind the fixed ones, and exec puts
        // the launcher in place of the shell.
        EXPECT_EQ(Lies(pfad / "Contents" / "MacOS" / "velmar-studio"),
                  "#!/bin/sh\nexec '" + starter + "' --starte studio \"$@\"\n");
      } else {
        EXPECT_EQ(test::DesktopEintragFehler(pfad), "");
        // On Linux both places hold the same text; only their file rights differ.
        EXPECT_EQ(Lies(pfad), Verknuepfungen::Desktopdatei(p));
      }
    }
  }
}

// Goes through one platform name of each family with two products side by side, then repeats the
// removal from several starting states.
TEST(Verknuepfungen, EntfernenNimmtNurDasEigeneUndVermisstNichts) {
  for (std::string_view rid : {"win-x64", "osx-arm64", "linux-x64"}) {
    SCOPED_TRACE(rid);
    TempOrdner t;
    const Systemorte orte = OrteIn(t);
    const Produktverknuepfung studio = Studio(Rid::IstWindows(rid) ? "C:\\V\\velmar.exe" : "/opt/v/velmar");
    // The second product needs both a new key and a new display name: Linux file names come from
    // the key ("velmar-andere.desktop"), Windows and macOS ones from the display name ("Velmar
    // Andere.lnk").
    Produktverknuepfung andere = studio;
    andere.Produkt = "andere";
    andere.Anzeigename = "Velmar Andere";

    Verknuepfungen::Anlegen(andere, orte, rid, true);
    const auto eigene = Verknuepfungen::Anlegen(studio, orte, rid, true);
    test::Schreibe(orte.Desktop / "notizen.txt", "des Nutzers");
    Verknuepfungen::Entfernen(studio, orte, rid);
    // symlink_status does not follow links, so even a dangling link left behind would count as
    // still there.
    for (const auto& pfad : eigene) EXPECT_FALSE(fs::exists(fs::symlink_status(pfad))) << pfad;
    for (const auto& pfad : Verknuepfungen::Pfade(andere, orte, rid, true)) EXPECT_TRUE(fs::exists(pfad)) << pfad;
    EXPECT_EQ(Lies(orte.Desktop / "notizen.txt"), "des Nutzers");

    // Everything gone already, only the desktop one, or installed without it: never an error.
    EXPECT_NO_THROW(Verknuepfungen::Entfernen(studio, orte, rid));
    Verknuepfungen::Anlegen(studio, orte, rid, false);
    // Removal takes no flag for the desktop shortcut. It looks in both places and accepts that one
    // of them is empty.
    EXPECT_NO_THROW(Verknuepfungen::Entfernen(studio, orte, rid));
    for (const auto& pfad : eigene) EXPECT_FALSE(fs::exists(fs::symlink_status(pfad))) << pfad;

    // The start-menu folder goes with the last link in it.
    Verknuepfungen::Entfernen(andere, orte, rid);
    // Only the Windows family puts its links into a folder of its own. That folder goes once it is
    // empty, while the start menu above it is not ours and stays.
    if (Rid::IstWindows(rid)) {
      EXPECT_FALSE(fs::exists(orte.Startmenue / "Velmar"));
      EXPECT_TRUE(fs::exists(orte.Startmenue));
    }
  }
}

// For a launcher directly on the drive the folder has to keep its backslash: "C:" alone would mean
// the current folder of that drive, not its root. An icon set on the product takes the place of
// the launcher's.
TEST(Verknuepfungen, WindowsOrdnerDesStartersUndEigenesSymbol) {
  TempOrdner t;
  Produktverknuepfung p = Studio("C:\\velmar.exe");
  p.Symbol = "C:\\V\\symbole\\studio.ico";
  const auto pfade = Verknuepfungen::Anlegen(p, OrteIn(t), "win-arm64", false);
  ASSERT_EQ(pfade.size(), 1u);
  const auto link = test::LnkInfo(pfade[0]);
  EXPECT_EQ(link.at("Working directory"), "C:\\");
  EXPECT_EQ(link.at("Icon location"), "C:\\V\\symbole\\studio.ico");
}

// Three different rules for one text: what a file name may hold, what a value in a desktop entry
// may hold, and what an argument of its Exec line may hold.
TEST(Verknuepfungen, DateinameDesktopWertUndArgument) {
  // Each forbidden character becomes one underscore, so nine of them give nine. The explicit
  // length of 5 keeps the NUL in the string, which would otherwise end at "a". U+0085 is two bytes
  // but one character and gives one underscore; U+00A0 is no control character and stays.
  const std::pair<std::string, std::string> namen[] = {
      {"A/B: C", "A_B_ C"},
      {"Velmar\nStudio", "Velmar_Studio"},
      {"\"*/:<>?\\|", "_________"},
      {std::string("a\0b\x1f\x7f", 5), "a_b__"},
      {"C1-Steuerzeichen \xC2\x85 und \xC2\x9F, nicht \xC2\xA0", "C1-Steuerzeichen _ und _, nicht \xC2\xA0"},
      {"Grün – 100% (x64)", "Grün – 100% (x64)"},
  };
  for (const auto& [ein, aus] : namen) EXPECT_EQ(Verknuepfungen::Dateiname(ein), aus) << ein;

  // A value has to stay on one line, so the line feed turns into a space. The backslash is doubled
  // because it starts an escape sequence in such values.
  EXPECT_EQ(Verknuepfungen::DesktopWert("C:\\a\nb"), "C:\\\\a b");

  // Two escapings lie on top of each other. Quoting puts a backslash before a quote, a backtick, a
  // dollar sign or a backslash, and the value rule then doubles every backslash. One backslash in
  // the path thus becomes two and then four, and a quote gets two in front. A percent sign is
  // doubled because it would start a field code.
  const std::pair<std::string, std::string> argumente[] = {
      {"/opt/velmar/velmar", "\"/opt/velmar/velmar\""},
      {"/home/a b/x\\y", "\"/home/a b/x\\\\\\\\y\""},
      {"/a\"b", "\"/a\\\\\"b\""},
      {"/$HOME/`id`", "\"/\\\\$HOME/\\\\`id\\\\`\""},
      {"/home/100%/velmar", "\"/home/100%%/velmar\""},
  };
  for (const auto& [ein, aus] : argumente) EXPECT_EQ(Verknuepfungen::DesktopArgument(ein), aus) << ein;
}

// The end of the Exec line depends on what the product can open: "-- %U" when there are schemes,
// "-- %F" for file types alone, and nothing when there are neither.
TEST(Verknuepfungen, DesktopeintragJeNachTypenUndSchemata) {
  EXPECT_EQ(Verknuepfungen::Desktopdatei(Studio("/opt/velmar/velmar")),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.5\n"
            "Name=Velmar Studio\n"
            "Exec=\"/opt/velmar/velmar\" --starte studio -- %U\n"
            "Icon=application-x-executable\n"
            "Terminal=false\n"
            "Categories=Development;Office;\n"
            "StartupWMClass=de.velmar.studio\n"
            "MimeType=application/x-ms-sln;application/x-velmar-vxaml;x-scheme-handler/velmar-studio;\n");

  Produktverknuepfung nurTypen = Studio("/opt/velmar/velmar");
  nurTypen.Schemata = std::vector<std::string>{};
  nurTypen.Symbol = "/home/a\\b/symbole/studio.png";
  nurTypen.Anzeigename = "Velmar\nStudio";
  const std::string text = Verknuepfungen::Desktopdatei(nurTypen);
  EXPECT_NE(text.find("\nExec=\"/opt/velmar/velmar\" --starte studio -- %F\n"), std::string::npos);
  EXPECT_NE(text.find("\nMimeType=application/x-ms-sln;application/x-velmar-vxaml;\n"), std::string::npos);
  EXPECT_NE(text.find("\nIcon=/home/a\\\\b/symbole/studio.png\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=Velmar Studio\n"), std::string::npos);

  // Without an identifier the window class falls back to the product key. As the text ends with
  // that line, this also shows that there is no MimeType line.
  const std::string schlicht = Verknuepfungen::Desktopdatei(
      {.Produkt = "studio", .Anzeigename = "Velmar Studio", .Starter = "/opt/velmar/velmar"});
  EXPECT_NE(schlicht.find("\nExec=\"/opt/velmar/velmar\" --starte studio\nIcon=application-x-executable\n"),
            std::string::npos);
  EXPECT_TRUE(schlicht.ends_with("\nStartupWMClass=studio\n"));
}

// A launcher in a folder whose name holds a space, a backslash and a percent sign
// must still be what the desktop starts.
TEST(Verknuepfungen, DesktopStartetDenStarterAuchAusSonderbaremOrdner) {
  TempOrdner t;
  const fs::path starter = t / "Mein Ordner\\x" / "velmar";
  test::Schreibe(starter, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/aufruf\"\n");
  fs::permissions(starter, fs::perms::owner_all);
  const auto pfade = Verknuepfungen::Anlegen(Studio(starter.string()), OrteIn(t), "linux-x64", false);
  ASSERT_EQ(pfade.size(), 1u);
  EXPECT_EQ(test::DesktopEintragFehler(pfade[0]), "");
  test::FuehreOderWirf({"gio", "launch", pfade[0].string(), "velmar-studio://oeffne/x"});
  // The launched program runs on its own, so its file may appear after gio has returned; hence the
  // wait of up to ten seconds.
  EXPECT_TRUE(test::WarteBis([&] { return fs::exists(starter.parent_path() / "aufruf"); }, std::chrono::seconds(10)));
  EXPECT_EQ(Lies(starter.parent_path() / "aufruf"), "--starte\nstudio\n--\nvelmar-studio://oeffne/x\n");

  // A "%" that is no field code: a lone one before "/" would make the entry invalid.
  const auto prozent = Verknuepfungen::Anlegen(Studio((t / "100%" / "velmar").string()), OrteIn(t), "linux-x64", false);
  // This launcher does not exist; here only the form of the entry is judged, and nothing is
  // started.
  EXPECT_EQ(test::DesktopEintragFehler(prozent[0]), "");
  EXPECT_NE(Lies(prozent[0]).find("/100%%/velmar\" --starte"), std::string::npos);
}

// The argument vector a program got, one "[…]" per argument, $0 first.
std::string Aufruf(const fs::path& datei) {
  // The result of the wait is not used: if the file is still missing afterwards, the text returned
  // instead makes the caller's comparison fail with a readable message.
  test::WarteBis([&] { return fs::exists(datei); }, std::chrono::seconds(10));
  return fs::exists(datei) ? Lies(datei) : "(kein Aufruf)";
}

// A launcher that writes its argument vector beside itself ("aufruf").
void SchreibeStarter(const fs::path& starter) {
  // printf repeats its format for each argument, so the brackets show where one ends: "a b" as one
  // argument gives "[a b]", as two "[a][b]".
  test::Schreibe(starter, "#!/bin/sh\nprintf '[%s]' \"$0\" \"$@\" > \"$(dirname \"$0\")/aufruf\"\n");
  fs::permissions(starter, fs::perms::owner_all);
}

// Whatever the launcher's folder is called, GIO loads the entry and starts the
// launcher with exactly the arguments the entry names, and so does xdg-open on a
// desktop that opens through GIO.
TEST(Verknuepfungen, DesktopStartetDenStarterMitGenauDenArgumentenAusJedemOrdner) {
  // The names hold characters that mean something to a shell, to the quoting of the Exec line, to
  // its field codes or to env. The tab at the end is the one case that has to be refused.
  const std::string ordner[] = {"a b", "a\"b", "a'b", "a$b", "a$(id)b", "a`id`b", "a\\b", "a\\\\\"b", "100%",
                                "%f %U", "a;b&c|d", "Jürgen Groß 漢", "~x", "a=b", "#a", "a\tb"};
  for (const std::string& name : ordner) {
    SCOPED_TRACE(name);
    TempOrdner t;
    const fs::path starter = t / name / "velmar";
    const bool steuerzeichen = name.find('\t') != std::string::npos;
    if (steuerzeichen) {
      // The refusal has to come before anything is written, or an entry that cannot start the
      // launcher would stay behind.
      EXPECT_THROW(Verknuepfungen::Anlegen(Studio(starter.string()), OrteIn(t), "linux-x64", false), Fehler);
      EXPECT_FALSE(fs::exists(OrteIn(t).Anwendungen / "velmar-studio.desktop"));
      continue;
    }
    SchreibeStarter(starter);
    const auto pfade = Verknuepfungen::Anlegen(Studio(starter.string()), OrteIn(t), "linux-x64", false);
    ASSERT_EQ(pfade.size(), 1u);
    EXPECT_EQ(test::DesktopEintragFehler(pfade[0]), "") << Lies(pfade[0]);
    // The link contains a space on purpose: it must arrive as one argument. The first bracket is
    // the launcher's full path, which shows that the folder name came through unchanged.
    const std::string erwartet = "[" + starter.string() + "][--starte][studio][--][velmar-studio://oeffne/a b]";

    const auto gio = test::Fuehre({"gio", "launch", pfade[0].string(), "velmar-studio://oeffne/a b"});
    EXPECT_EQ(gio.code, 0) << gio.text;
    EXPECT_EQ(Aufruf(starter.parent_path() / "aufruf"), erwartet);
    // Otherwise the wait after xdg-open would end at once, with the file gio's start had left.
    fs::remove(starter.parent_path() / "aufruf");

    // xdg-open of a GNOME desktop hands the link to GIO, which finds the handler of
    // the scheme in the cache of the user's applications folder.
    EXPECT_TRUE(Desktopwerkzeuge::Auffrischen(OrteIn(t), std::chrono::seconds(20)));
    // The data folder is the one that holds the new entry, and "keine" does not exist, so no
    // handler installed on the machine can answer for the scheme.
    const auto xdg = test::Fuehre({"env", "XDG_CURRENT_DESKTOP=GNOME", "DISPLAY=:velmar-keins",
                                   "XDG_DATA_HOME=" + (t / "share").string(),
                                   "XDG_DATA_DIRS=" + (t / "keine").string(),
                                   "XDG_CONFIG_HOME=" + (t / "config").string(),
                                   "XDG_CONFIG_DIRS=" + (t / "keine").string(), "xdg-open",
                                   "velmar-studio://oeffne/a b"});
    EXPECT_EQ(xdg.code, 0) << xdg.text;
    EXPECT_EQ(Aufruf(starter.parent_path() / "aufruf"), erwartet);
  }
}

// Two kinds of path have no form that works in an entry: those with control characters such as a
// line feed, and those with both "%" and "=".
TEST(Verknuepfungen, PfadOhneDesktopFormWirdAbgelehnt) {
  EXPECT_EQ(Verknuepfungen::DesktopFehler("/home/a\nb/velmar"),
            "Der Starter liegt unter „/home/a\nb/velmar“, einem Pfad mit Steuerzeichen (etwa einem Zeilenumbruch); "
            "kein Desktop-Eintrag kann ihn dort starten.");
  EXPECT_EQ(Verknuepfungen::DesktopFehler("/home/100%/a=b/velmar"),
            "Der Starter liegt unter „/home/100%/a=b/velmar“, einem Pfad mit „%“ und „=“; kein Desktop-Eintrag kann "
            "ihn dort starten.");
  // Each of the two signs is fine without the other. U+0085 passes here, although Dateiname
  // replaces it in file names. An empty message means that there is no objection.
  for (const char* gut : {"/home/a b/velmar", "/home/100%/velmar", "/home/a=b/velmar", "/home/\xC2\x85/velmar"})
    EXPECT_EQ(Verknuepfungen::DesktopFehler(gut), Fehlermeldung()) << gut;
  // Building the entry makes the same check and throws its message unchanged, so a caller that did
  // not ask beforehand still learns the reason.
  try {
    Verknuepfungen::Desktopdatei(Studio("/home/a\rb/velmar"));
    ADD_FAILURE() << "kein Fehler";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::UngueltigeDaten);
    EXPECT_EQ(f.what(), Verknuepfungen::DesktopFehler("/home/a\rb/velmar").Text());
  }
  EXPECT_EQ(Verknuepfungen::DesktopProgramm("/a b/velmar"), "\"/a b/velmar\"");
  // A path with a percent sign is started through env, so that the entry's program is a plain name
  // and the path only an argument. This is also why "=" cannot be combined with it: env would read
  // "/100%/a=b/velmar" as setting a variable.
  EXPECT_EQ(Verknuepfungen::DesktopProgramm("/100%/velmar"), "env \"/100%%/velmar\"");
}

// Desktop shells start an entry on the desktop only when it is executable; the one
// in the applications folder keeps the ordinary rights.
TEST(Verknuepfungen, DesktopverknuepfungIstAusfuehrbar) {
  TempOrdner t;
  const auto pfade = Verknuepfungen::Anlegen(Studio("/opt/velmar/velmar"), OrteIn(t), "linux-x64", true,
                                             std::chrono::milliseconds(2000));
  ASSERT_EQ(pfade.size(), 2u);
  // Pins which path is which before the rights are compared: the first lies in the applications
  // folder, the second on the desktop.
  EXPECT_EQ(pfade[1].parent_path(), OrteIn(t).Desktop);
  EXPECT_NE(fs::status(pfade[1]).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(fs::status(pfade[0]).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(test::DesktopEintragFehler(pfade[1]), "");
}

// Follows a display name with markup characters and a launcher path with a quote into the property
// list and the start script, which need different escaping, and then builds the same bundle again
// without an icon.
TEST(Verknuepfungen, MacBuendelMitMaskiertenNamenSymbolUndSkript) {
  TempOrdner t;
  // The script must start a launcher whose path holds a single quote.
  const fs::path starter = t / "O'Brien" / "velmar";
  test::Schreibe(starter, "#!/bin/sh\nprintf '%s\\n' \"$@\"\n");
  fs::permissions(starter, fs::perms::owner_all);
  test::Schreibe(t / "symbole" / "studio.icns", "icns-Daten");
  Produktverknuepfung p = Studio(starter.string());
  p.Anzeigename = "A & B <C> \"'";
  p.Symbol = (t / "symbole" / "studio.icns").string();

  const fs::path b = t / "Programme" / "A & B.app";
  // A leftover from an earlier bundle. It has to disappear, because the bundle is built anew and
  // not written over the old one.
  test::Schreibe(b / "Contents" / "alt.txt", "von früher");
  Verknuepfungen::MacBuendel(b, p);
  EXPECT_FALSE(fs::exists(b / "Contents" / "alt.txt"));
  EXPECT_EQ(Lies(b / "Contents" / "Resources" / "studio.icns"), "icns-Daten");
  test::FuehreOderWirf({"xmllint", "--noout", (b / "Contents" / "Info.plist").string()});
  // plistlib has undone the XML escaping, so the names appear here as they were given; the
  // remaining backslashes belong to JSON. The icon is named by its file name alone, as it lies in
  // Resources.
  EXPECT_EQ(PlistAlsJson(b / "Contents" / "Info.plist"),
            "{\"CFBundleDisplayName\": \"A & B <C> \\\"'\", \"CFBundleExecutable\": \"velmar-studio\", "
            "\"CFBundleIconFile\": \"studio.icns\", \"CFBundleIdentifier\": \"" +
                std::string(bauwerte::Kennung) +
                ".starter.studio\", \"CFBundleName\": \"A & B <C> \\\"'\", \"CFBundlePackageType\": \"APPL\", "
                "\"CFBundleVersion\": \"1\", \"LSUIElement\": false}\n");
  const std::string skript = Lies(b / "Contents" / "MacOS" / "velmar-studio");
  // Nothing can be escaped inside single quotes in a shell, so the quote is closed, written as \'
  // and opened again: O'Brien becomes O'\''Brien.
  EXPECT_EQ(skript, "#!/bin/sh\nexec '" + (t / "O'\\''Brien" / "velmar").string() + "' --starte studio \"$@\"\n");
  // Running the script shows more than its text: "a b" stays one argument, and "$x" reaches the
  // launcher without being expanded.
  EXPECT_EQ(test::FuehreOderWirf({"sh", (b / "Contents" / "MacOS" / "velmar-studio").string(), "a b", "$x"}),
            "--starte\nstudio\na b\n$x\n");

  // Without an icon: no icon line, no resources.
  p.Symbol.reset();
  // Built over the bundle that had an icon, so the missing Resources folder also shows that
  // nothing of it is carried over.
  Verknuepfungen::MacBuendel(b, p);
  EXPECT_EQ(Lies(b / "Contents" / "Info.plist").find("CFBundleIconFile"), std::string::npos);
  EXPECT_FALSE(fs::exists(b / "Contents" / "Resources"));
  EXPECT_TRUE(Lies(b / "Contents" / "Info.plist").starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
}

}  // namespace
}  // namespace velmar::aktualisierung
