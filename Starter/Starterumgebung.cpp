#include "Starter/Starterumgebung.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "Global.Aktualisierung/Namen.h"
#include "Plattform/Prozess.h"
#include "Plattform/System.h"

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
  // Linux and macOS have no start menu to fill; the desktop is the home's "Desktop".
  orte.Startmenue = system::Bekannt(system::BekannterOrdner::Startmenueprogramme).value_or(std::filesystem::path());
  orte.Desktop = system::Bekannt(system::BekannterOrdner::Desktop).value_or(heim / "Desktop");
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
  return system::StarteLosgeloest(programm, argumente, programm.parent_path());
}

}  // namespace velmar::starter
