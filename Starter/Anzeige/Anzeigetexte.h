// The German texts of the installer's progress display: sizes, percentages, the
// progress page and the finished page. Texts are plain, with optional hyperlink
// markup that the Windows task dialog turns into links.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Starter/Anzeige/Installationsangaben.h"
#include "Starter/Anzeige/Installationsschritt.h"

namespace velmar::starter {

class Anzeigetexte {
 public:
  // `desktop` is the user's desktop folder; shortcuts below it are named "Desktop".
  // `windows`: the finished page names the uninstall entry in the Windows settings,
  // which only Windows has; by default, whether this system is Windows.
  explicit Anzeigetexte(std::filesystem::path desktop, bool windows = AufWindows());

  // "{n} MB" below 2^30 bytes, else "{n} GB", one decimal rounded with halves away
  // from zero, German decimal comma: 262,144 bytes give "0,3 MB".
  static std::string Groesse(std::int64_t bytes);
  // Fertig * 100 / Gesamt without the fraction, within 0 to 100; 0 without a size.
  static int Prozent(const Installationsschritt& schritt);
  // The text alone without a size, else "{text} {fertig} von {gesamt} ({prozent} %)".
  static std::string Schritt(const Installationsschritt& schritt);
  // The path, or with `links` the hyperlink `<a href="{pfad}">{pfad}</a>` (not escaped).
  static std::string Pfad(const std::filesystem::path& pfad, bool links);

  // The progress page: the step, then "\n\nZiel: " and the target folder.
  std::string Laufend(const Installationsschritt& schritt, const std::filesystem::path& ort, bool links) const;
  // "{anzeigename} {fassung} ist installiert."
  std::string FertigTitel(const Installationsangaben& angaben) const;
  // Where it went, how to start it (when there are shortcuts), that updates come by
  // themselves, and on Windows with `links` where the uninstall entry is.
  std::string Fertig(const Installationsangaben& angaben, bool links) const;
  // The launcher, every shortcut and the log, one per line.
  std::string Details(const Installationsangaben& angaben, bool links) const;
  // A word for the place of each shortcut, each word once, joined by " und ".
  std::string Orte(const std::vector<std::filesystem::path>& pfade) const;

 private:
  static bool AufWindows();

  std::filesystem::path desktop_;
  bool windows_;
};

}  // namespace velmar::starter
