#include "Global.Aktualisierung/Anmeldung/Systemorte.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace {

// An XDG variable counts only when it is set to an absolute path: the base
// directory rule says a relative one is invalid and to be ignored (it would place
// the registrations below whatever folder the launcher happens to run in).
std::optional<std::filesystem::path> XdgOrdner(const char* name) {
  auto wert = system::Umgebung(name);
  if (!wert || wert->empty()) return std::nullopt;
  std::filesystem::path ordner = dateien::Pfad(*wert);
  if (!ordner.is_absolute()) return std::nullopt;
  return ordner;
}

// The value of one line `NAME="…"` of "user-dirs.dirs", backslash escapes undone;
// nothing for another line.
std::optional<std::string> Wert(std::string_view zeile, std::string_view name) {
  zeile = text::Trimme(zeile);
  if (!zeile.starts_with(name) || zeile.substr(name.size(), 2) != "=\"") return std::nullopt;
  zeile.remove_prefix(name.size() + 2);
  std::string wert;
  for (std::size_t i = 0; i < zeile.size(); ++i) {
    if (zeile[i] == '"') return text::IstNurLeerraum(zeile.substr(i + 1)) ? std::optional(wert) : std::nullopt;
    if (zeile[i] == '\\' && i + 1 < zeile.size()) ++i;
    wert += zeile[i];
  }
  return std::nullopt;  // no closing quote
}

// The desktop folder the user's desktop names in "$XDG_CONFIG_HOME/user-dirs.dirs"
// (XDG_DESKTOP_DIR, "$HOME/…" or an absolute path: "~/Schreibtisch" on a German
// desktop); nothing when the file or the entry is missing or unreadable.
std::optional<std::filesystem::path> XdgDesktop(const std::filesystem::path& konfiguration,
                                                const std::filesystem::path& heim) {
  constexpr std::uint64_t Hoechstens = 64 * 1024;  // a few lines; anything larger is no such file
  std::optional<std::string> inhalt;
  try {
    inhalt = dateien::LiesTextBegrenzt(konfiguration / "user-dirs.dirs", Hoechstens);
  } catch (const Fehler&) {
    return std::nullopt;
  }
  if (!inhalt) return std::nullopt;
  std::optional<std::string> gefunden;
  for (std::size_t anfang = 0; anfang <= inhalt->size();) {
    const std::size_t ende = std::min(inhalt->find('\n', anfang), inhalt->size());
    // The last entry counts, as when the shell reads the file.
    if (auto wert = Wert(std::string_view(*inhalt).substr(anfang, ende - anfang), "XDG_DESKTOP_DIR")) gefunden = wert;
    anfang = ende + 1;
  }
  if (!gefunden) return std::nullopt;
  const std::string_view wert = *gefunden;
  if (wert == "$HOME" || wert == "$HOME/") return heim;
  if (wert.starts_with("$HOME/")) return heim / dateien::Pfad(wert.substr(6));
  if (wert.starts_with('/')) return dateien::Pfad(wert);
  return std::nullopt;  // neither form the file may hold
}

}  // namespace

std::filesystem::path Systemorte::Daten() {
  return XdgOrdner("XDG_DATA_HOME").value_or(system::Heimordner() / ".local" / "share");
}

Systemorte Systemorte::Eigene() {
  const auto heim = system::Heimordner();
  Systemorte orte;
  orte.Anwendungen = Daten() / "applications";
  orte.Konfiguration = XdgOrdner("XDG_CONFIG_HOME").value_or(heim / ".config");
  // Linux and macOS have no start menu to fill. The desktop is the one the user's
  // desktop environment names, else the home's "Desktop"; Windows names both.
  orte.Startmenue = system::Bekannt(system::BekannterOrdner::Startmenueprogramme).value_or(std::filesystem::path());
  if (auto desktop = system::Bekannt(system::BekannterOrdner::Desktop)) {
    orte.Desktop = *desktop;
    return orte;
  }
  orte.Desktop = system::AufMacOs ? heim / "Desktop" : XdgDesktop(orte.Konfiguration, heim).value_or(heim / "Desktop");
  return orte;
}

}  // namespace velmar::aktualisierung
