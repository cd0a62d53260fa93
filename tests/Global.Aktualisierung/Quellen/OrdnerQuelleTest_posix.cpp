// A folder source meets FIFOs and missing read rights only on a POSIX system here.
#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/Global.Aktualisierung/Quellbaum.h"
#include "Testhilfe/AndererNutzer.h"
#include "Testhilfe/Dateisystem.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using velmar::test::TempOrdner;

TEST(OrdnerQuellePosix, EineFifoWirdNieGelesen) {
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> faelle = {
      {"ziel.json ist eine FIFO",
       [](const fs::path& q) {
         fs::create_directories(q);
         velmar::test::ErstelleFifo(q / "ziel.json");
       }},
      {"Auftrag ist eine FIFO",
       [](const fs::path& q) {
         test::LegeQuelleAn(q, "1.2.3.4", "win-x64");
         velmar::test::ErstelleFifo(q / "fassungen/1.2.3.4/linux-x64.json");
       }},
  };
  for (const auto& [name, lege] : faelle) {
    SCOPED_TRACE(name);
    TempOrdner t;
    lege(t / "q");
    EXPECT_EQ(OrdnerQuelle(t / "q").ZielAsync("linux-x64", {}), (Zielantwort{std::nullopt, true}));
  }

  TempOrdner t;
  velmar::test::ErstelleFifo(t / "fifo");
  EXPECT_FALSE(OrdnerQuelle(t.Pfad()).HolenAsync("fifo", t / "ziel", std::nullopt, {}));
  EXPECT_FALSE(fs::exists(t / "ziel"));
}

TEST(OrdnerQuellePosix, OhneLeserechtIstDieQuelleNichtErreicht) {
  TempOrdner wurzel;
  // Searchable for everyone, so that only the modes below decide.
  fs::permissions(wurzel.Pfad(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const fs::path datei = wurzel / "datei";
  const fs::path verschlossen = wurzel / "verschlossen";
  test::LegeQuelleAn(datei, "1.2.3.4", "linux-x64");
  test::LegeQuelleAn(verschlossen, "1.2.3.4", "linux-x64");
  fs::permissions(datei, fs::perms(0755));
  fs::permissions(datei / "ziel.json", fs::perms::none);
  fs::permissions(verschlossen, fs::perms::owner_all);

  for (const fs::path& ordner : {datei, verschlossen}) {
    SCOPED_TRACE(ordner.filename());
    const int ergebnis = velmar::test::AlsGewoehnlicherNutzer([&] {
      const Zielantwort antwort = OrdnerQuelle(ordner).ZielAsync("linux-x64", {});
      return antwort == Zielantwort{std::nullopt, false} ? 0 : 1;
    });
    EXPECT_EQ(ergebnis, 0);
  }
}

}  // namespace
}  // namespace velmar::aktualisierung
