/*
 * Turns the description of one product into the shortcuts that start it through the launcher, and
 * takes them away again. The runtime identifier picks a family, the family decides the paths in
 * Pfade, and writing, removal and clean-up all go through that one list, so they agree on where a
 * shortcut lies. The text builders below only return strings; the writers put those on disk. Each
 * format has its own escaping, and a value must pass through the one that belongs to its format.
 * Nothing is remembered between calls.
 */
#include "Global.Aktualisierung/Anmeldung/Verknuepfungen.h"

#include <algorithm>
#include <system_error>

#include "Bauwerte.h"
#include "Global.Aktualisierung/Anmeldung/Dateizuordnungen.h"
#include "Global.Aktualisierung/Anmeldung/Desktopwerkzeuge.h"
#include "Global.Paketvertrag/Namen.h"
#include "Global.Aktualisierung/Anmeldung/ShellLink.h"
#include "Plattform/Dateien.h"
#include "Plattform/Dateirechte.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"
#include "Plattform/Zwischendatei.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

namespace {

enum class Familie { Windows, Mac, Desktopeintrag };

// There is no error for an unknown identifier: whatever is neither Windows nor "osx-", an empty
// text included, is treated as a desktop entry system.
Familie FamilieVon(std::string_view rid) {
  if (Rid::IstWindows(rid)) return Familie::Windows;
  if (rid.starts_with("osx-")) return Familie::Mac;
  return Familie::Desktopeintrag;
}

constexpr std::string_view Startmenueordner = "Velmar";

fs::path StartmenueOrdner(const Systemorte& orte) { return orte.Startmenue / Startmenueordner; }

// The folder of a Windows program path, "\" and "/" both separating; a drive's root
// keeps its separator ("C:\velmar.exe" lies in "C:\").
std::string WindowsOrdner(std::string_view programm) {
  // Done on the text and not with std::filesystem, which splits at "\" only when built for
  // Windows.
  const auto trenner = programm.find_last_of("\\/");
  if (trenner == std::string_view::npos) return {};
  // "C:\velmar.exe" has its separator at 2 after a colon and gives "C:\"; "C:\Tools\velmar.exe"
  // has its last one at 8 and gives "C:\Tools". Without the separator "C:" would mean the current
  // folder of that drive.
  const bool wurzel = trenner == 0 || (trenner == 2 && programm[1] == ':');
  return std::string(programm.substr(0, wurzel ? trenner + 1 : trenner));
}

// An empty icon counts as none; the link then shows the launcher's own icon.
std::string SymbolOderStarter(const Produktverknuepfung& p) {
  return p.Symbol && !p.Symbol->empty() ? *p.Symbol : p.Starter;
}

// For optional lists: one that is unset and one that is set but empty are both "has none".
bool Hat(const auto& liste) { return liste && !liste->empty(); }

// "\" and "/" both end a folder name, so an icon path from either system gives its name.
std::string Dateiteil(std::string_view pfad) {
  const auto trenner = pfad.find_last_of("\\/");
  return std::string(trenner == std::string_view::npos ? pfad : pfad.substr(trenner + 1));
}

void SchreibeDesktopeintrag(const fs::path& pfad, const Produktverknuepfung& p) {
  dateien::ErstelleOrdner(pfad.parent_path());
  dateien::ErsetzeAtomar(pfad, Verknuepfungen::Desktopdatei(p));
}

// Desktop shells start a desktop entry lying on the desktop only when it is
// executable and, in GNOME's file manager, marked as trusted.
void MacheStartbar(const fs::path& pfad, std::chrono::milliseconds frist) {
  dateien::MacheAusfuehrbar(pfad);
  Desktopwerkzeuge::Fuehre({{"gio", {"set", dateien::Utf8(pfad), "metadata::trusted", "true"}}}, frist);
}

// The copy keeps the file name of the source, which is the name MacInfoPlist writes as the
// bundle's icon.
void KopiereSymbol(const fs::path& symbol, const fs::path& ordner) {
  dateien::ErstelleOrdner(ordner);
  const fs::path ziel = ordner / symbol.filename();
  dateien::KopiereUeber(symbol, ziel);
}

}  // namespace

// Only names paths and touches no file. Entfernen finds shortcuts solely by computing these names
// again, so a change to the naming leaves the shortcuts written before it behind.
std::vector<fs::path> Verknuepfungen::Pfade(const Produktverknuepfung& p, const Systemorte& orte,
                                            std::string_view rid, bool mitDesktop) {
  std::vector<fs::path> pfade;
  switch (FamilieVon(rid)) {
    case Familie::Windows: {
      const std::string name = Dateiname(p.Anzeigename) + ".lnk";
      pfade.push_back(StartmenueOrdner(orte) / dateien::Pfad(name));
      if (mitDesktop) pfade.push_back(orte.Desktop / dateien::Pfad(name));
      break;
    }
    case Familie::Mac:
      pfade.push_back(orte.Anwendungen / dateien::Pfad(Dateiname(p.Anzeigename) + ".app"));
      break;
    case Familie::Desktopeintrag: {
      // Built from the product's identifier, so a new display name overwrites the same entry. The
      // Windows and macOS names follow the display name instead.
      const std::string name = "velmar-" + p.Produkt + ".desktop";
      pfade.push_back(orte.Anwendungen / dateien::Pfad(name));
      if (mitDesktop) pfade.push_back(orte.Desktop / dateien::Pfad(name));
      break;
    }
  }
  return pfade;
}

std::vector<fs::path> Verknuepfungen::Anlegen(const Produktverknuepfung& p, const Systemorte& orte,
                                              std::string_view rid, bool mitDesktop,
                                              std::chrono::milliseconds werkzeugfrist) {
  const Familie familie = FamilieVon(rid);
  std::vector<fs::path> geschrieben;
  // Kept in a variable because the loop compares addresses with its last element to recognise the
  // desktop's path.
  const std::vector<fs::path> pfade = Pfade(p, orte, rid, mitDesktop);
  for (const auto& pfad : pfade) {
    switch (familie) {
      case Familie::Windows:
        ShellLink::Schreibe(pfad, Verknuepfung{
                                      .Ziel = p.Starter,
                                      .Argumente = "--starte " + p.Produkt,
                                      .Arbeitsordner = WindowsOrdner(p.Starter),
                                      .Symbol = SymbolOderStarter(p),
                                      .Beschreibung = p.Anzeigename,
                                  });
        break;
      case Familie::Mac:
        MacBuendel(pfad, p);
        break;
      case Familie::Desktopeintrag:
        SchreibeDesktopeintrag(pfad, p);
        // The second path is the desktop's (Pfade).
        if (mitDesktop && &pfad == &pfade.back()) MacheStartbar(pfad, werkzeugfrist);
        break;
    }
    // Noted only once the shortcut is written. If a later one throws, the caller gets no list, and
    // the earlier shortcuts stay on disk.
    geschrieben.push_back(pfad);
  }
  return geschrieben;
}

// Asks for the paths with the desktop in any case, since the call is not told whether a desktop
// shortcut was once made. The start-menu folder comes last, as it can only be empty after the link
// and its leftovers are gone.
void Verknuepfungen::Entfernen(const Produktverknuepfung& p, const Systemorte& orte, std::string_view rid) {
  for (const auto& pfad : Pfade(p, orte, rid, true)) dateien::EntferneBaum(pfad);
  RaeumeAuf(p, orte, rid);
  if (FamilieVon(rid) != Familie::Windows) return;
  // Other products' links keep the folder; an empty one is the launcher's leftover.
  const fs::path ordner = StartmenueOrdner(orte);
  if (dateien::IstOrdner(ordner)) dateien::EntferneLeerenOrdner(ordner);
}

void Verknuepfungen::RaeumeAuf(const Produktverknuepfung& p, const Systemorte& orte, std::string_view rid) noexcept {
  try {
    for (const auto& pfad : Pfade(p, orte, rid, true)) dateien::Zwischendatei::RaeumeAuf(pfad);
  } catch (...) {
    // What cannot be named now goes with a later command.
  }
}

std::string Verknuepfungen::Desktopdatei(const Produktverknuepfung& p) {
  if (Fehlermeldung fehler = DesktopFehler(p.Starter)) throw Fehler(Fehlerart::UngueltigeDaten, fehler.Text());
  // An Exec line may hold only one such field code. URL schemes win because %U can carry files as
  // well as URLs, while %F carries files only.
  const std::string suffix = Hat(p.Schemata) ? " -- %U" : Hat(p.Dateitypen) ? " -- %F" : "";
  std::string text = "[Desktop Entry]\n"
                     "Type=Application\n"
                     "Version=1.5\n";
  text += "Name=" + DesktopWert(p.Anzeigename) + "\n";
  // The program part is already quoted and escaped, so it must not go through DesktopWert, which
  // would double its backslashes once more. A launcher in /opt/velmar and the product "notiz" with
  // schemes give: Exec="/opt/velmar" --starte notiz -- %U
  text += "Exec=" + DesktopProgramm(p.Starter) + " --starte " + p.Produkt + suffix + "\n";
  text += "Icon=" + DesktopWert(p.Symbol.value_or("application-x-executable")) + "\n";
  text += "Terminal=false\n"
          "Categories=Development;Office;\n";
  // Desktops compare this with the window class of running programs to group the windows under
  // this entry.
  text += "StartupWMClass=" + DesktopWert(p.Kennung.value_or(p.Produkt)) + "\n";
  if (Hat(p.Dateitypen) || Hat(p.Schemata)) {
    const auto typen = p.Dateitypen.value_or(std::vector<Dateityp>{});
    text += "MimeType=" + DesktopWert(Dateizuordnungen::MimeTypen(typen, p.Schemata)) + "\n";
  }
  return text;
}

std::string Verknuepfungen::MacInfoPlist(const Produktverknuepfung& p) {
  // Escaped once here, as a "&" or "<" in the display name would otherwise break the XML.
  const std::string name = Dateizuordnungen::XmlText(p.Anzeigename);
  std::string plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\r\n"
      "<plist version=\"1.0\">\r\n"
      "<dict>\r\n";
  plist += "  <key>CFBundleName</key><string>" + name + "</string>\r\n";
  plist += "  <key>CFBundleDisplayName</key><string>" + name + "</string>\r\n";
  plist += "  <key>CFBundleIdentifier</key><string>" + Dateizuordnungen::XmlText(bauwerte::Kennung) + ".starter." +
           p.Produkt + "</string>\r\n";
  plist += "  <key>CFBundleExecutable</key><string>velmar-" + p.Produkt + "</string>\r\n";
  plist += "  <key>CFBundlePackageType</key><string>APPL</string>\r\n"
           "  <key>CFBundleVersion</key><string>1</string>\r\n"
           "  <key>LSUIElement</key><false/>\r\n";
  // Only the file name goes in, since macOS looks the icon up in the bundle's
  // "Contents/Resources".
  if (p.Symbol)
    plist += "  <key>CFBundleIconFile</key><string>" + Dateizuordnungen::XmlText(Dateiteil(*p.Symbol)) +
             "</string>\n";
  plist += "</dict>\r\n"
           "</plist>\r\n";
  return plist;
}

// Within single quotes the shell takes every character literally except the quote itself. That one
// closes the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'. "exec"
// replaces the shell with the launcher, and "$@" hands on the arguments unchanged.
std::string Verknuepfungen::MacSkript(const Produktverknuepfung& p) {
  std::string starter;
  for (char zeichen : p.Starter) {
    if (zeichen == '\'')
      starter += "'\\''";
    else
      starter += zeichen;
  }
  return "#!/bin/sh\nexec '" + starter + "' --starte " + p.Produkt + " \"$@\"\n";
}

void Verknuepfungen::MacBuendel(const fs::path& buendel, const Produktverknuepfung& p) {
  // The old bundle goes first, so that nothing of it survives, such as an icon the product no
  // longer has.
  if (dateien::IstOrdner(buendel)) dateien::EntferneBaum(buendel);
  const fs::path inhalt = buendel / "Contents";
  dateien::ErstelleOrdner(inhalt / "MacOS");
  dateien::ErsetzeAtomar(inhalt / "Info.plist", MacInfoPlist(p));
  dateien::ErsetzeAtomar(inhalt / "MacOS" / dateien::Pfad("velmar-" + p.Produkt), MacSkript(p));
  if (p.Symbol && dateien::IstDatei(dateien::Pfad(*p.Symbol))) KopiereSymbol(dateien::Pfad(*p.Symbol), inhalt / "Resources");
}

// Works on UTF-16 units because the control characters from U+0080 on take two bytes in UTF-8 and
// a bytewise test would miss them. Each unit is replaced by exactly one "_": "Plan: A/B" becomes
// "Plan_ A_B".
std::string Verknuepfungen::Dateiname(std::string_view text) {
  std::u16string einheiten = text::ZuUtf16(text);
  for (char16_t& e : einheiten) {
    const bool steuerzeichen = e <= 0x1F || (e >= 0x7F && e <= 0x9F);
    if (steuerzeichen || std::u16string_view(u"\"*/:<>?\\|").find(e) != std::u16string_view::npos) e = u'_';
  }
  return text::AusUtf16(einheiten);
}

Fehlermeldung Verknuepfungen::DesktopFehler(std::string_view starter) {
  const auto steuerzeichen = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  if (std::any_of(starter.begin(), starter.end(), steuerzeichen))
    return "Der Starter liegt unter " + text::Zitat(starter) +
           ", einem Pfad mit Steuerzeichen (etwa einem Zeilenumbruch); kein Desktop-Eintrag kann ihn dort starten.";
  // Either character alone is fine: without "%" no "env" is put in front, and without "=" there is
  // nothing "env" could take for a variable.
  if (starter.find('%') != std::string_view::npos && starter.find('=') != std::string_view::npos)
    return "Der Starter liegt unter " + text::Zitat(starter) +
           ", einem Pfad mit „%“ und „=“; kein Desktop-Eintrag kann ihn dort starten.";
  return {};
}

// /opt/velmar stays "/opt/velmar" in quotes, while /opt/50%/velmar becomes: env "/opt/50%%/velmar"
std::string Verknuepfungen::DesktopProgramm(std::string_view starter) {
  const std::string argument = DesktopArgument(starter);
  return starter.find('%') == std::string_view::npos ? argument : "env " + argument;
}

std::string Verknuepfungen::DesktopWert(std::string_view text) {
  std::string wert;
  for (char zeichen : text) {
    if (zeichen == '\\')
      wert += "\\\\";
    else if (zeichen == '\n')
      wert += ' ';
    else
      wert += zeichen;
  }
  return wert;
}

// Two passes, in this order, because a reader undoes them in reverse: first the escape of the
// value, then the quoting of the argument. A "$" becomes \$ in the first pass and \\$ in the
// second; a single backslash ends up as four.
std::string Verknuepfungen::DesktopArgument(std::string_view text) {
  std::string gequotet = "\"";
  for (char zeichen : text) {
    if (zeichen == '"' || zeichen == '`' || zeichen == '$' || zeichen == '\\') gequotet += '\\';
    if (zeichen == '%') gequotet += '%';
    gequotet += zeichen;
  }
  gequotet += '"';
  std::string wert;
  for (char zeichen : gequotet) {
    if (zeichen == '\\') wert += '\\';
    wert += zeichen;
  }
  return wert;
}

}  // namespace velmar::aktualisierung
