/*
 * Runs the Linux side of system registration: the text edit of mimeapps.list, the MIME package of
 * a product, and the desktop entry that makes the launcher the handler of its link scheme. The
 * text functions are compared with exact strings. The functions that write files work in folders
 * beneath a TempOrdner that OrteIn lays out, and XdgMime then asks xdg-mime what it makes of them.
 * Both helpers have to name the same folders, or the queries would look past the written files.
 * File types become visible only after update-mime-database has run over the written packages.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Global.Aktualisierung/Anmeldung/Dateizuordnungen.h"
#include "Global.Aktualisierung/Anmeldung/Systemanmeldung.h"
#include "Global.Aktualisierung/Anmeldung/Verknuepfungen.h"
#include "tests/Global.Aktualisierung/Peers.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using aktualisierung::Dateityp;
using aktualisierung::Systemorte;
using test::Lies;
using test::TempOrdner;

// The bare key without "=". The expected texts below spell it out again, so a change here has to
// be made there too.
constexpr std::string_view Schluessel = "x-scheme-handler/velmar";

// "daten" and "konfiguration" are the folders XdgMime passes as XDG_DATA_HOME and XDG_CONFIG_HOME,
// and "applications" has to be the direct child of the former. The start menu stays empty because
// these tests register for Linux only.
Systemorte OrteIn(const TempOrdner& t) {
  return {.Startmenue = {}, .Desktop = t / "Desktop", .Anwendungen = t / "daten" / "applications",
          .Konfiguration = t / "konfiguration"};
}

// The two flags occur as false/false, true/false and true/true. The MIME names of "sln" and
// "vxaml" are the answers expected from xdg-mime further down.
const std::vector<Dateityp> Katalogtypen = {
    {"sln", "Projektmappe", "application/x-ms-sln", "com.microsoft.sln", false, false},
    {"slnx", "Projektmappe (XML)", "application/x-ms-slnx", "com.microsoft.slnx", true, false},
    {"csproj", "C#-Projekt", "application/x-ms-csproj", "com.microsoft.csproj", true, false},
    {"vxaml", "VXAML-Ansicht", "application/x-velmar-vxaml", "de.velmar.vxaml", true, true},
};

// xdg-mime of the desktop-independent kind, reading only the test's folders.
std::string XdgMime(const TempOrdner& t, const std::vector<std::string>& argumente) {
  // xdg-mime hands over to a desktop's own tool when the environment names one, hence the two
  // variables taken out. "keine" is a folder that is not created, so system-wide entries and
  // defaults of the machine cannot answer in place of the test's files.
  std::vector<std::string> befehl = {"env", "-u", "XDG_CURRENT_DESKTOP", "-u", "DISPLAY",
                                     "HOME=" + (t / "heim").string(),
                                     "XDG_DATA_HOME=" + (t / "daten").string(),
                                     "XDG_DATA_DIRS=" + (t / "keine").string(),
                                     "XDG_CONFIG_HOME=" + (t / "konfiguration").string(),
                                     "XDG_CONFIG_DIRS=" + (t / "keine").string(), "xdg-mime"};
  befehl.insert(befehl.end(), argumente.begin(), argumente.end());
  // The tool ends its answer with a line feed. It is cut off below so that callers can compare
  // with the bare type or entry name.
  std::string ausgabe = test::FuehreOderWirf(befehl);
  while (!ausgabe.empty() && ausgabe.back() == '\n') ausgabe.pop_back();
  return ausgabe;
}

// Each pair is the list before and after the edit. If the section has the key, that line is
// replaced where it stands; if only the section exists, the entry goes right below its header; if
// there is no section, one is appended after a blank line. Only an empty text gets no blank line
// in front: "" starts directly with the header, while "\n" becomes "\n\n[Default Applications]".
TEST(MimeappsSetzen, FaelleDerEintragszeile) {
  const std::string e = "x-scheme-handler/velmar=velmar-starter.desktop\n";
  const std::pair<std::string, std::string> faelle[] = {
      {"", "[Default Applications]\n" + e},
      {"\n", "\n\n[Default Applications]\n" + e},
      {"[Added Associations]\ntext/plain=gedit.desktop;\n",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n" + e},
      // A last line without its line feed gets one before the new section.
      {"[Added Associations]\ntext/plain=a.desktop", "[Added Associations]\ntext/plain=a.desktop\n\n[Default Applications]\n" + e},
      // Replaced in place; a header with white space around it counts.
      {"  [Default Applications] \ntext/html=b.desktop\nx-scheme-handler/velmar=alt.desktop\nx=y\n",
       "  [Default Applications] \ntext/html=b.desktop\n" + e + "x=y\n"},
      // Only the first entry of the section, and only one without leading white space.
      {"[Default Applications]\n x-scheme-handler/velmar=eingerueckt.desktop\nx-scheme-handler/velmar=a\n"
       "x-scheme-handler/velmar=b\n",
       "[Default Applications]\n x-scheme-handler/velmar=eingerueckt.desktop\n" + e + "x-scheme-handler/velmar=b\n"},
      // Missing in the section: right after the header; a later section keeps its entry of the key.
      {"[Default Applications]\ntext/html=b.desktop\n[Added Associations]\nx-scheme-handler/velmar=c.desktop;\n",
       "[Default Applications]\n" + e + "text/html=b.desktop\n[Added Associations]\nx-scheme-handler/velmar=c.desktop;\n"},
      {"[Default Applications]", "[Default Applications]\n" + e},
      // A key that merely begins like ours is another key.
      {"[Default Applications]\nx-scheme-handler/velmar-studio=s.desktop\n",
       "[Default Applications]\n" + e + "x-scheme-handler/velmar-studio=s.desktop\n"},
  };
  // The input is printed on failure, since the loop would otherwise not tell which pair went
  // wrong.
  for (const auto& [vorher, nachher] : faelle)
    EXPECT_EQ(Systemanmeldung::MimeappsSetzen(vorher, Schluessel, "velmar-starter.desktop"), nachher) << vorher;
}

// The user owns this list, so an edit may touch one line only. Parsing and writing it anew would
// lose comments, line endings or blanks, and each of these occurs in the input.
TEST(MimeappsSetzen, FremdeZeilenBleibenByteFuerByte) {
  // Comments, CR LF endings, blank lines, trailing blanks, non-ASCII and other groups.
  const std::string vorher =
      "# meine Zuordnungen\r\n"
      "[Default Applications]\r\n"
      "text/html=firefox-esr.desktop\r\n"
      "x-scheme-handler/velmar=alt.desktop\r\n"
      "   \r\n"
      "; Kommentar mit Umlauten: äöü \t\r\n"
      "[Added Associations]\r\n"
      "image/png=gimp.desktop;\r\n";
  const std::string nachher = Systemanmeldung::MimeappsSetzen(vorher, Schluessel, "velmar-starter.desktop");
  std::string erwartet = vorher;
  // The expectation is the input with one line swapped, so a change to any other byte shows. The
  // new line ends in a plain line feed although its neighbours end in CR LF: the old line is
  // replaced together with its carriage return.
  erwartet.replace(erwartet.find("x-scheme-handler/velmar=alt.desktop\r\n"),
                   std::string_view("x-scheme-handler/velmar=alt.desktop\r\n").size(),
                   "x-scheme-handler/velmar=velmar-starter.desktop\n");
  EXPECT_EQ(nachher, erwartet);
  // Running the edit on its own result must change nothing, because the registration is repeated
  // over an existing list.
  EXPECT_EQ(Systemanmeldung::MimeappsSetzen(nachher, Schluessel, "velmar-starter.desktop"), nachher);
}

// The MIME folder is the sibling of the applications folder. A trailing slash needs care:
// std::filesystem takes "…/applications/" to have the parent "…/applications", which by itself
// would give "…/applications/mime". A bare relative name has no parent to use, and there the
// result lies below the name itself.
TEST(Systemanmeldung, MimeOrdnerNebenDenAnwendungen) {
  const std::pair<fs::path, fs::path> faelle[] = {
      {"/home/a/.local/share/applications", "/home/a/.local/share/mime"},
      {"/home/a/.local/share/applications/", "/home/a/.local/share/mime"},
      {"/applications", "/mime"},
      {"applications", "applications/mime"},
  };
  for (const auto& [anwendungen, mime] : faelle) {
    // Only the applications folder is filled in, as the result depends on nothing else.
    Systemorte orte;
    orte.Anwendungen = anwendungen;
    EXPECT_EQ(Systemanmeldung::MimeOrdner(orte), mime) << anwendungen;
  }
}

// Markup characters have to be escaped both in attributes and in element text, or the package
// would not be well-formed XML: "x&y" becomes "*.x&amp;y", and the quote in the type name becomes
// "&apos;". The type with both flags unset is declared a kind of text/plain, the one with both set
// a kind of application/xml.
TEST(Systemanmeldung, MimePaketText) {
  EXPECT_EQ(Dateizuordnungen::MimeXml({{"sln", "Projektmappe", "application/x-ms-sln", "", false, false},
                                       {"x&y", "Ansicht & \"Vorschau\" <neu>", "application/x-v'x", "", true, true}}),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"application/x-ms-sln\">\n"
            "    <comment>Projektmappe</comment>\n"
            "    <sub-class-of type=\"text/plain\"/>\n"
            "    <glob pattern=\"*.sln\"/>\n"
            "  </mime-type>\n"
            "  <mime-type type=\"application/x-v&apos;x\">\n"
            "    <comment>Ansicht &amp; &quot;Vorschau&quot; &lt;neu&gt;</comment>\n"
            "    <sub-class-of type=\"application/xml\"/>\n"
            "    <glob pattern=\"*.x&amp;y\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n");
}

// Covers the way from catalogue to recognised file: write the package, build the database, ask for
// the type, remove the package again.
TEST(Systemanmeldung, DateitypenVonDerMimeDatenbankErkannt) {
  TempOrdner t;
  const Systemorte orte = OrteIn(t);
  Systemanmeldung::DateitypenLinux(orte, "velmar-studio", Katalogtypen);
  // A second product's package in the same folder, there to show that the removal below goes by
  // the package name.
  Systemanmeldung::DateitypenLinux(orte, "velmar-andere", {{"anders", "Anders", "application/x-anders", "", false, false}});
  const fs::path paket = t / "daten" / "mime" / "packages" / "velmar-studio.xml";
  EXPECT_EQ(Lies(paket), Dateizuordnungen::MimeXml(Katalogtypen));

  // Packages are only the source. This tool compiles them into the database that lookups use, so
  // it has to run after both packages are written and before the first query.
  test::FuehreOderWirf({"update-mime-database", (t / "daten" / "mime").string()});
  // The package carries glob patterns and no content rules, so the type has to be found by the
  // file's extension.
  test::Schreibe(t / "Ansicht.vxaml", "<Ansicht/>\n");
  test::Schreibe(t / "Mappe.sln", "Microsoft Visual Studio Solution File\n");
  EXPECT_EQ(XdgMime(t, {"query", "filetype", (t / "Ansicht.vxaml").string()}), "application/x-velmar-vxaml");
  EXPECT_EQ(XdgMime(t, {"query", "filetype", (t / "Mappe.sln").string()}), "application/x-ms-sln");

  // Removing takes only its own package, and twice is fine.
  Systemanmeldung::DateitypenLinuxEntfernen(orte, "velmar-studio");
  // The package is already gone here, and a missing file does not count as an error.
  EXPECT_NO_THROW(Systemanmeldung::DateitypenLinuxEntfernen(orte, "velmar-studio"));
  EXPECT_FALSE(fs::exists(paket));
  EXPECT_TRUE(fs::exists(t / "daten" / "mime" / "packages" / "velmar-andere.xml"));
  // No package was ever written beneath these folders, so removal must also cope with a mime
  // folder that does not exist.
  EXPECT_NO_THROW(Systemanmeldung::DateitypenLinuxEntfernen(OrteIn(TempOrdner()), "velmar-studio"));
}

// SchemaLinux does two things that depend on each other: it writes the launcher's desktop entry
// and names that entry as default in mimeapps.list. The test follows both, repeats the call, and
// then adds and removes a product beside them.
TEST(Systemanmeldung, SchemaMachtDenStarterZumStandardFuerVelmarLinks) {
  TempOrdner t;
  const Systemorte orte = OrteIn(t);
  const fs::path starter = t / "daten" / "Velmar" / "velmar";
  test::Schreibe(starter, "#!/bin/sh\n");
  fs::permissions(starter, fs::perms::owner_all);
  // The user's own file, with a byte-order mark some editors write.
  const std::string eigenes = "# von Hand\n[Default Applications]\ntext/html=firefox-esr.desktop\n\n"
                              "[Added Associations]\nx-scheme-handler/velmar=anders.desktop;\n";
  test::Schreibe(orte.Konfiguration / "mimeapps.list", "\xEF\xBB\xBF" + eigenes);

  Systemanmeldung::SchemaLinux(starter, orte);
  const fs::path eintrag = orte.Anwendungen / "velmar-starter.desktop";
  // "%u" passes a single link to the launcher. The MimeType line claims the scheme, and NoDisplay
  // keeps the entry out of the menus while it still works as a handler.
  EXPECT_EQ(Lies(eintrag),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.5\n"
            "Name=Velmar\n"
            "Exec=\"" + starter.string() + "\" %u\n"
            "Icon=application-x-executable\n"
            "Terminal=false\n"
            "Categories=Development;Office;\n"
            "StartupWMClass=starter\n"
            "NoDisplay=true\n"
            "MimeType=x-scheme-handler/velmar;\n");
  EXPECT_EQ(test::DesktopEintragFehler(eintrag), "");
  const std::string mimeapps = Lies(orte.Konfiguration / "mimeapps.list");
  // The expectation starts from the text without the byte-order mark, so the mark is dropped on
  // writing. The line under "Added Associations" names the same key and still stays, because only
  // the default section is edited.
  EXPECT_EQ(mimeapps, Systemanmeldung::MimeappsSetzen(eigenes, Schluessel, "velmar-starter.desktop"));
  EXPECT_EQ(XdgMime(t, {"query", "default", "x-scheme-handler/velmar"}), "velmar-starter.desktop");

  // Set up again: the same files.
  Systemanmeldung::SchemaLinux(starter, orte);
  EXPECT_EQ(Lies(orte.Konfiguration / "mimeapps.list"), mimeapps);

  // Removing a product leaves the launcher's scheme and the user's lines alone.
  const Produktverknuepfung studio{.Produkt = "studio", .Anzeigename = "Velmar Studio", .Starter = starter.string(),
                                   .Dateitypen = Katalogtypen};
  // This product names no schemes of its own, so its entry does not compete for the launcher's
  // scheme.
  Verknuepfungen::Anlegen(studio, orte, "linux-x64", true);
  Systemanmeldung::DateitypenLinux(orte, "velmar-studio", Katalogtypen);
  Verknuepfungen::Entfernen(studio, orte, "linux-x64");
  Systemanmeldung::DateitypenLinuxEntfernen(orte, "velmar-studio");
  EXPECT_EQ(Lies(orte.Konfiguration / "mimeapps.list"), mimeapps);
  EXPECT_TRUE(fs::exists(eintrag));
}

// A missing configuration folder is created, and the new list then holds just the section and its
// entry.
TEST(Systemanmeldung, SchemaOhneKonfigurationUndBeiUnlesbarerListe) {
  TempOrdner t;
  const Systemorte orte = OrteIn(t);
  Systemanmeldung::SchemaLinux("/opt/velmar/velmar", orte);
  EXPECT_EQ(Lies(orte.Konfiguration / "mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/velmar=velmar-starter.desktop\n");

  // A folder in place of the list is an input/output error, and nothing is replaced.
  TempOrdner u;
  const Systemorte andere = OrteIn(u);
  // Writing a file beneath "mimeapps.list" turns that name into a folder, which can be neither
  // read as a list nor replaced by one without losing its content.
  test::Schreibe(andere.Konfiguration / "mimeapps.list" / "drin", "x");
  try {
    Systemanmeldung::SchemaLinux("/opt/velmar/velmar", andere);
    // Reached only when the call returns normally. Without this line a missing exception would
    // pass unnoticed.
    ADD_FAILURE() << "kein Fehler";
  } catch (const Fehler& f) {
    EXPECT_TRUE(f.IstEinAusgabeOderZugriff()) << f.what();
  }
  EXPECT_EQ(Lies(andere.Konfiguration / "mimeapps.list" / "drin"), "x");
}

// A dotfiles set-up: "mimeapps.list" is a link (relative, through a second link) into
// the user's repository. The link stays, its target gets the handler and keeps mode 600.
TEST(Systemanmeldung, SchemaSchreibtDurchEinenLinkAufDieMimeapps) {
  TempOrdner t;
  const Systemorte orte = OrteIn(t);
  const fs::path ziel = t / "dotfiles" / "mimeapps.list";
  test::Schreibe(ziel, "[Default Applications]\ntext/html=firefox-esr.desktop\n");
  fs::permissions(ziel, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(orte.Konfiguration);
  // A relative link is resolved from the folder it lies in: "../dotfiles-link" from
  // "konfiguration" leads to this link, and "dotfiles/mimeapps.list" from here leads to the real
  // file.
  fs::create_symlink("dotfiles/mimeapps.list", t / "dotfiles-link");
  fs::create_symlink("../dotfiles-link", orte.Konfiguration / "mimeapps.list");

  Systemanmeldung::SchemaLinux("/opt/velmar/velmar", orte);

  // Renaming a new file onto the link's own path would put a regular file there and cut the user's
  // repository off, so both the kind of the entry and its wording are compared.
  EXPECT_TRUE(fs::is_symlink(orte.Konfiguration / "mimeapps.list"));
  EXPECT_EQ(fs::read_symlink(orte.Konfiguration / "mimeapps.list"), "../dotfiles-link");
  EXPECT_EQ(Lies(ziel),
            "[Default Applications]\nx-scheme-handler/velmar=velmar-starter.desktop\ntext/html=firefox-esr.desktop\n");
  // A file written anew would get its rights from the process defaults, so the mode has to be
  // carried over. The mask leaves only the permission bits to compare.
  EXPECT_EQ(fs::status(ziel).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(XdgMime(t, {"query", "default", "x-scheme-handler/velmar"}), "velmar-starter.desktop");
  // Nothing left beside the link or beside its target.
  EXPECT_EQ(std::distance(fs::directory_iterator(orte.Konfiguration), fs::directory_iterator()), 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(t / "dotfiles"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace velmar::aktualisierung
