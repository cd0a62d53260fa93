// The fixture of the launcher's fetch tests: a launcher environment in a temporary
// folder on a folder source that velmar-paket fills, with the launcher's own check.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Paketvertrag/Namen.h"
#include "Produktquelle.h"
#include "Starter/Katalog.h"
#include "Starter/PaketpruefungDesStarters.h"
#include "Starter/Starterbefehle.h"
#include "Starterhilfe.h"
#include "Starterteile.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::starter {

// Skips each test when Produktquelle cannot sign packages here, otherwise makes the source folder
// the test publishes into. Launcher base and source lie in two separate temporary folders, so what
// the launcher writes never mixes with what it reads. After a run, Meldungen() reads the log under
// that base and Reste() lists what is left in a store.
class Laden : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::Produktquelle::Bereit()) GTEST_SKIP() << "Diese Fassung trägt die Wurzel eines Herstellers.";
    std::filesystem::create_directories(quelle_);
  }
  Starterumgebung Umgebung() const {
    return {.Basis = basis_.Pfad() / "Velmar", .Rid = aktualisierung::Rid::Eigene(),
            .Pruefung = PaketpruefungDesStarters(), .Registry = false};
  }
  const Katalogeintrag& Studio() const { return *Katalog::Finde("studio"); }
  std::vector<std::string> Meldungen(const Starterumgebung& umgebung) const {
    std::vector<std::string> texte;
    const std::filesystem::path log = Starterprotokoll(umgebung).Protokoll() / "starter.log";
    if (!std::filesystem::exists(log)) return texte;
    for (const auto& eintrag : test::LiesProtokoll(test::Lies(log))) texte.push_back(eintrag.Text);
    return texte;
  }
  // Looks only at direct entries whose name begins with "laden-"; a store folder that does not
  // exist yet has no rests.
  static std::vector<std::string> Reste(const aktualisierung::Ablage& ablage) {
    std::vector<std::string> reste;
    if (!std::filesystem::exists(ablage.Ort())) return reste;
    for (const auto& eintrag : std::filesystem::directory_iterator(ablage.Ort()))
      if (eintrag.path().filename().string().starts_with("laden-")) reste.push_back(eintrag.path().filename().string());
    return reste;
  }

  // Keep tmp_ before quelle_: members are built in the order of their declaration, and the
  // initializer of quelle_ reads tmp_.
  test::TempOrdner basis_;
  test::TempOrdner tmp_;
  std::filesystem::path quelle_ = tmp_ / "quelle";
};

}  // namespace velmar::starter
