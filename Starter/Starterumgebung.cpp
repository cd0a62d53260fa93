#include "Starter/Starterumgebung.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "Global.Aktualisierung/Namen.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Prozess.h"
#include "Plattform/System.h"
#include "Plattform/Text.h"

namespace velmar::starter {

namespace {

// An XDG variable counts only when it is set and not empty.
std::optional<std::filesystem::path> XdgOrdner(const char* name) {
  auto wert = system::Umgebung(name);
  if (!wert || wert->empty()) return std::nullopt;
  return std::filesystem::path(*wert);
}

std::filesystem::path XdgDaten() {
  return XdgOrdner("XDG_DATA_HOME").value_or(system::Heimordner() / ".local" / "share");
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
  if (wert.starts_with("$HOME/")) return heim / wert.substr(6);
  if (wert.starts_with('/')) return std::filesystem::path(wert);
  return std::nullopt;  // neither form the file may hold
}

std::filesystem::path EigeneBasis() {
  if (auto lokal = system::Bekannt(system::BekannterOrdner::LokaleAnwendungsdaten)) return *lokal / "Velmar";
#if defined(__APPLE__)
  return system::Heimordner() / "Library" / "Application Support" / "Velmar";
#else
  return XdgDaten() / "Velmar";
#endif
}

// A setting a test of the built launcher shortens: decimal milliseconds, never
// longer than the default, so the variable cannot slow a user's launcher down.
Dauer Verkuerzt(const char* name, Dauer vorgabe) {
  const auto wert = system::Umgebung(name);
  if (!wert || wert->empty() || wert->size() > 9) return vorgabe;
  std::int64_t ms = 0;
  for (const char ziffer : *wert) {
    if (ziffer < '0' || ziffer > '9') return vorgabe;
    ms = ms * 10 + (ziffer - '0');
  }
  const Dauer verlangt = std::chrono::milliseconds(ms);
  return verlangt < vorgabe ? verlangt : vorgabe;
}

}  // namespace

Systemorte Systemorte::Eigene() {
  const auto heim = system::Heimordner();
  Systemorte orte;
  orte.Anwendungen = XdgDaten() / "applications";
  orte.Konfiguration = XdgOrdner("XDG_CONFIG_HOME").value_or(heim / ".config");
  // Linux and macOS have no start menu to fill. The desktop is the one the user's
  // desktop environment names, else the home's "Desktop"; Windows names both.
  orte.Startmenue = system::Bekannt(system::BekannterOrdner::Startmenueprogramme).value_or(std::filesystem::path());
  if (auto desktop = system::Bekannt(system::BekannterOrdner::Desktop)) {
    orte.Desktop = *desktop;
    return orte;
  }
#if defined(__APPLE__)
  orte.Desktop = heim / "Desktop";
#else
  orte.Desktop = XdgDesktop(orte.Konfiguration, heim).value_or(heim / "Desktop");
#endif
  return orte;
}

std::filesystem::path Starterumgebung::Starter() const {
  return Basis / (aktualisierung::Rid::IstWindows(Rid) ? "velmar.exe" : "velmar");
}

Starterumgebung Starterumgebung::Eigene(aktualisierung::Paketpruefung pruefung) {
  Starterumgebung umgebung{
      .Basis = EigeneBasis(),
      .Orte = Systemorte::Eigene(),
      .Rid = aktualisierung::Rid::Eigene(),
      .Pruefung = std::move(pruefung),
  };
  // Outside Windows there is no registry; the Linux registration follows from `Rid`.
  umgebung.Registry = system::Systemteil() == "win";
  umgebung.Takt = Verkuerzt("VELMAR_TAKT_MS", umgebung.Takt);
  umgebung.Neustartabstand = Verkuerzt("VELMAR_NEUSTARTABSTAND_MS", umgebung.Neustartabstand);
  umgebung.Vorladefrist = Verkuerzt("VELMAR_VORLADEFRIST_MS", umgebung.Vorladefrist);
  return umgebung;
}

bool Starterumgebung::StarteOhneAufsicht(const std::filesystem::path& programm,
                                         const std::vector<std::string>& argumente) {
  // Absolute first: a relative path would be looked up again from the program's own folder.
  const std::filesystem::path voll = dateien::Absolut(programm);
  return system::StarteLosgeloest(voll, argumente, voll.parent_path());
}

}  // namespace velmar::starter
