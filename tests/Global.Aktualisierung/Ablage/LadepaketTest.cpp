// The package of a download that broke stays for the next command to continue only
// once it is on the disk: a flush that fails leaves nothing to continue from.
#include "Global.Aktualisierung/Ablage/Ladepaket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Plattform/Fehlernaht.h"
#include "Testhilfe/TempOrdner.h"
#include "tests/Global.Aktualisierung/Vorgaben.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;

// A source whose package download breaks after its first bytes, every time, with a
// validator to continue from.
class AbreissendeQuelle final : public IQuelle {
 public:
  Zielantwort ZielAsync(const std::string&, std::stop_token) override { return {}; }
  using IQuelle::HolenAsync;
  bool HolenAsync(const std::string&, const fs::path&, std::optional<std::uint64_t>, std::stop_token) override {
    return false;
  }
  Holergebnis HoleAsync(const std::string&, const fs::path& ziel, const Holweise& weise, std::stop_token) override {
    test::Schreibe(ziel, "die ersten Bytes");
    test::Schreibe(weise.Merkdatei, "https://quelle/\n\"merkmal\"\n");
    Holergebnis ergebnis;
    ergebnis.Ausgang = Holausgang::Stillstand;
    ergebnis.Fortsetzbar = true;
    return ergebnis;
  }
  bool BerichtAsync(const Starterbericht&, std::stop_token) override { return true; }
};

TEST(Ladepaket, BehaeltEinenAbgerissenenDownloadNurFestgeschrieben) {
  if (!fehlernaht::Eingebaut()) GTEST_SKIP() << "Ohne Fehlernaht gebaut.";
  test::TempOrdner tmp;
  const Ablage ablage(test::Vorgaben(tmp / "studio"));
  AbreissendeQuelle quelle;
  FassungsAuftrag auftrag;
  auftrag.Fassung = "1.0.0.0";
  auftrag.Url = "fassungen/1.0.0.0/linux-x64.paket";
  const fs::path paket = ablage.Ort() / "laden-1.0.0.0.paket";
  const fs::path merkdatei = ablage.Ort() / "laden-1.0.0.0.merkmal";
  {
    Ladepaket laden(ablage, "1.0.0.0");
    const std::uint64_t vorher = fehlernaht::Gezaehlt();
    EXPECT_EQ(laden.LadeAsync(quelle, auftrag, {}).Ausgang, Holausgang::Stillstand);
    // The source's own writes are not counted here: the one call is the package's flush.
    EXPECT_EQ(fehlernaht::Gezaehlt() - vorher, 1u);
  }
  EXPECT_EQ(test::Lies(paket), "die ersten Bytes");
  EXPECT_TRUE(fs::exists(merkdatei));
  {
    Ladepaket laden(ablage, "1.0.0.0");
    fehlernaht::Plane(1, fehlernaht::Ausgang::EinAusgabe);
    EXPECT_EQ(laden.LadeAsync(quelle, auftrag, {}).Ausgang, Holausgang::Stillstand);
    fehlernaht::Entschaerfe();
  }
  EXPECT_FALSE(fs::exists(paket));
  EXPECT_FALSE(fs::exists(merkdatei));
}

}  // namespace
}  // namespace velmar::aktualisierung
