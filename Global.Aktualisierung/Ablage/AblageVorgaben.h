// The settings of one product's version store.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Global.Paketvertrag/Paketpruefung.h"

namespace velmar::aktualisierung {

struct AblageVorgaben {
  // Root folder of the store; the store makes it absolute once, when it is created.
  std::string Ort{};
  // Runtime identifier whose files the store takes in; "win-..." also means program files end in ".exe".
  std::string Rid{};
  // Main program without suffix: a version counts as installed only when it has this program.
  std::string Hauptprogramm{};
  // Called for every package before anything of it is unpacked.
  Paketpruefung Pruefung{};
  // Programs every version must contain, relative to the version folder ("/" separated, no
  // suffix). Absent: just Hauptprogramm.
  std::optional<std::vector<std::string>> Pflicht{};
  // Programs taken from a package when not the whole folder is taken. Absent: just Hauptprogramm.
  std::optional<std::vector<std::string>> Programme{};
  // True: a package's whole program folder becomes the version; false: only the named programs.
  bool GanzerOrdner = false;
  // Programs run from the store root instead of the version folder; activation copies them there.
  std::vector<std::string> FesteOrte{};
  // The launcher's own program: never copied by activation, taken in like a program name.
  std::optional<std::string> Starter{};
  // Upper bound on the number of versions clean-up keeps (the launcher's stores keep 3).
  std::int32_t Hoechstens = 3;
  // A virus scanner or indexer may hold a fresh file open for a moment: the final move
  // of an intake is tried this often, this long apart (up to a minute by default).
  std::int32_t Verschiebeversuche = 60;
  std::chrono::milliseconds Verschiebepause = std::chrono::seconds(1);
};

}  // namespace velmar::aktualisierung
