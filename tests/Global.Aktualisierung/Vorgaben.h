// Settings of a store for the tests that are not about the package check: a store
// that takes the whole program folder of a package and whose check accepts every
// package, and whose intake tries a failed final move again soon.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "Global.Aktualisierung/Ablage/AblageVorgaben.h"
#include "Plattform/Fehlermeldung.h"

namespace velmar::test {

inline aktualisierung::AblageVorgaben Vorgaben(const std::filesystem::path& ort,
                                               std::string rid = "linux-x64", std::string hauptprogramm = "App") {
  aktualisierung::AblageVorgaben v;
  v.Ort = ort.string();
  v.Rid = std::move(rid);
  v.Hauptprogramm = std::move(hauptprogramm);
  v.Pruefung = [](aktualisierung::Paketdatei&, const aktualisierung::FassungsAuftrag&, const std::string&,
                  const std::string&) { return Fehlermeldung(); };
  v.GanzerOrdner = true;
  v.Verschiebepause = std::chrono::milliseconds(10);
  return v;
}

}  // namespace velmar::test
