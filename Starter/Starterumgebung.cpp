#include "Starter/Starterumgebung.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "Global.Paketvertrag/Namen.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Prozess.h"
#include "Plattform/System.h"
#include "Plattform/Text.h"

namespace velmar::starter {

namespace {

std::filesystem::path EigeneBasis() {
  if (auto lokal = system::Bekannt(system::BekannterOrdner::LokaleAnwendungsdaten)) return *lokal / "Velmar";
  if constexpr (system::AufMacOs) return system::Heimordner() / "Library" / "Application Support" / "Velmar";
  return Systemorte::Daten() / "Velmar";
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
  umgebung.Takt = std::max(Verkuerzt("VELMAR_TAKT_MS", umgebung.Takt), Mindesttakt);
  umgebung.Neustartabstand = Verkuerzt("VELMAR_NEUSTARTABSTAND_MS", umgebung.Neustartabstand);
  umgebung.Vorladefrist = Verkuerzt("VELMAR_VORLADEFRIST_MS", umgebung.Vorladefrist);
  umgebung.Neustartpause.Erste = Verkuerzt("VELMAR_NEUSTARTPAUSE_MS", umgebung.Neustartpause.Erste);
  umgebung.Quellfristen.Stillstand = std::chrono::duration_cast<std::chrono::milliseconds>(
      Verkuerzt("VELMAR_STILLSTAND_MS", umgebung.Quellfristen.Stillstand));
  umgebung.Verschiebepause = Verkuerzt("VELMAR_VERSCHIEBEPAUSE_MS", umgebung.Verschiebepause);
  return umgebung;
}

bool Starterumgebung::StarteOhneAufsicht(const std::filesystem::path& programm,
                                         const std::vector<std::string>& argumente) {
  // Absolute first: a relative path would be looked up again from the program's own folder.
  const std::filesystem::path voll = dateien::Absolut(programm);
  // The second window is no supervised run: the restart file of the caller (a product
  // that opens a window through the launcher) is not its own.
  return system::StarteLosgeloest(voll, argumente, voll.parent_path(), {Neustartvariable});
}

}  // namespace velmar::starter
