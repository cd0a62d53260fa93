// The shortcuts that start a product through the launcher ("--starte {produkt}"),
// for the three desktop families the runtime identifier selects: "win-" gets shell
// links in the start-menu folder "Velmar" and on the desktop, "osx-" a minimal
// application bundle, every other identifier desktop entries in the applications
// folder and on the desktop. File-system and link-writer errors reach the caller.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Aktualisierung/Anmeldung/Produktverknuepfung.h"
#include "Global.Aktualisierung/Anmeldung/Systemorte.h"
#include "Plattform/Fehlermeldung.h"

namespace velmar::aktualisierung {

struct Verknuepfungen {
  // The shortcut paths of the product, in the order they are written: the start
  // menu (Windows) or applications folder first, the desktop second when
  // `mitDesktop`; macOS has only the bundle in the applications folder.
  static std::vector<std::filesystem::path> Pfade(const Produktverknuepfung& p, const Systemorte& orte,
                                                  std::string_view rid, bool mitDesktop);
  // Writes every shortcut of Pfade, replacing what is there; the written paths. A
  // desktop entry on the desktop is made executable for its owner and, where the
  // desktop's "gio" runs within `werkzeugfrist`, marked as trusted, so that the
  // desktop shell starts it on a double click instead of asking or refusing.
  static std::vector<std::filesystem::path> Anlegen(const Produktverknuepfung& p, const Systemorte& orte,
                                                    std::string_view rid, bool mitDesktop,
                                                    std::chrono::milliseconds werkzeugfrist = std::chrono::seconds(10));
  // Removes every shortcut Pfade names with the desktop, whatever is missing
  // already; on Windows then the start-menu folder "Velmar" when nothing else is in it.
  static void Entfernen(const Produktverknuepfung& p, const Systemorte& orte, std::string_view rid);
  // Removes what writers killed in the middle (a crashed install) left beside the
  // shortcuts Pfade names with the desktop, so that any later command of the product
  // leaves none of it; never raises.
  static void RaeumeAuf(const Produktverknuepfung& p, const Systemorte& orte, std::string_view rid) noexcept;

  // The desktop entry: Exec runs the launcher with "--starte {produkt}", followed by
  // " -- %U" for a product with URL schemes, else " -- %F" with file types. A
  // launcher path that no entry can name (DesktopFehler) raises UngueltigeDaten with
  // that message: no entry is written that the desktop would refuse or misread.
  static std::string Desktopdatei(const Produktverknuepfung& p);
  // Why no desktop entry can start the program at `starter`, or none: an Exec line
  // is one line, so a control character (U+0000 to U+001F, U+007F) in the path has no
  // form there; and a path with "%" is started through "env" (DesktopProgramm),
  // which would take a path that also holds "=" for a variable.
  static Fehlermeldung DesktopFehler(std::string_view starter);
  // The program part of an Exec line: DesktopArgument of the path, after "env " when
  // the path holds a "%". GIO looks the program of an entry up before it undoes the
  // doubled "%", finds no file "…%%…" and refuses the whole entry ("Unable to load
  // application information"); as an argument of "env" the path reaches the
  // launcher with its single "%".
  static std::string DesktopProgramm(std::string_view starter);

  static std::string MacInfoPlist(const Produktverknuepfung& p);
  static std::string MacSkript(const Produktverknuepfung& p);
  // Builds the bundle anew at `buendel`: Info.plist, the launcher script in
  // "Contents/MacOS" and, when the icon file exists, a copy of it in "Contents/Resources".
  static void MacBuendel(const std::filesystem::path& buendel, const Produktverknuepfung& p);

  // The text with " * / : < > ? \ | and every control character (U+0000 to U+001F,
  // U+007F to U+009F) replaced by "_": a file name on every system.
  static std::string Dateiname(std::string_view text);
  // A desktop entry value: backslashes doubled, line feeds as spaces.
  static std::string DesktopWert(std::string_view text);
  // One argument of a desktop entry's Exec: in double quotes with " ` $ \ escaped by a
  // backslash, "%" doubled (a lone one would start a field code), then every
  // backslash doubled by the general escape rule of desktop entry values.
  static std::string DesktopArgument(std::string_view text);
};

}  // namespace velmar::aktualisierung
