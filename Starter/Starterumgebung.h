// The launcher environment: the per-user base folder, the system folders, the own
// runtime identifier, the package check and the pace of supervision. Made once per
// process by `Eigene`; the other fields exist so that tests may give other values.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"
#include "Global.Paketvertrag/Paketpruefung.h"
#include "Plattform/Zeitpunkt.h"
#include "Starter/Neustartpause.h"
#include "Global.Aktualisierung/Anmeldung/Systemorte.h"

namespace velmar::starter {

using aktualisierung::Systemorte;

struct Starterumgebung {
  // Starts a program without supervision: program path and arguments; true when a process started.
  using Startfunktion =
      std::function<bool(const std::filesystem::path& programm, const std::vector<std::string>& argumente)>;

  std::filesystem::path Basis{};  // the launcher's per-user base folder
  Systemorte Orte{};
  std::string Rid{};              // own runtime identifier, e.g. "linux-x64"
  aktualisierung::Paketpruefung Pruefung{};  // every package must pass it before the store takes it
  bool Registry = true;         // registrations go into the Windows registry
  std::string Klassen = "Software\\Classes";
  std::string Deinstallation = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  Startfunktion Nebenstart = StarteOhneAufsicht;  // the second window
  Dauer Takt = std::chrono::seconds(1);           // pause between two supervision rounds
  static constexpr Dauer Mindesttakt = std::chrono::milliseconds(10);  // VELMAR_TAKT_MS goes no lower
  Dauer Neustartabstand = std::chrono::seconds(2);  // least time between two starts of a supervised product
  Dauer Vorladefrist = std::chrono::seconds(30);    // how long a start command waits for its preload at the end
  starter::Neustartpause Neustartpause{};           // before a restart the product asked for
  // How long a download and intake waits for another launcher's intake of the same product.
  Dauer Aufnahmefrist = std::chrono::minutes(10);
  // Time limits and retries of the HTTPS sources: a download that receives nothing
  // for `Stillstand` (60 s) breaks, and is continued up to 3 times.
  aktualisierung::HttpsFristen Quellfristen{};
  // Between the attempts of an intake's final move (Ablage's Verschiebepause).
  Dauer Verschiebepause = std::chrono::seconds(1);
  // How long the desktop's tools (cache refresh, trusted mark) may take before they are ended.
  Dauer Werkzeugfrist = std::chrono::seconds(10);

  // The installed launcher: "velmar" in `Basis`, with ".exe" for a "win-" identifier.
  std::filesystem::path Starter() const;

  // The environment of the current user with the given package check. `Basis` is
  // "$XDG_DATA_HOME/Velmar" (else "~/.local/share/Velmar") on Linux and
  // "~/Library/Application Support/Velmar" on macOS; `Registry` is true on Windows only.
  // Tests of the built launcher shorten the pace through VELMAR_TAKT_MS,
  // VELMAR_NEUSTARTABSTAND_MS, VELMAR_VORLADEFRIST_MS, VELMAR_NEUSTARTPAUSE_MS (the
  // first pause), VELMAR_STILLSTAND_MS and VELMAR_VERSCHIEBEPAUSE_MS (decimal milliseconds, at most the default;
  // anything else is ignored; the pace no lower than Mindesttakt, so rounds never spin).
  static Starterumgebung Eigene(aktualisierung::Paketpruefung pruefung);

  // The variable that names a supervised product's restart file (set by the start command).
  static constexpr const char* Neustartvariable = "VELMAR_NEUSTART";

  // Starts the program directly in its own folder, not watched, without the
  // restart variable; false when the system could not start it. Never raises.
  static bool StarteOhneAufsicht(const std::filesystem::path& programm, const std::vector<std::string>& argumente);
};

}  // namespace velmar::starter
