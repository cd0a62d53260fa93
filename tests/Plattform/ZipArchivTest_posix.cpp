// Opening an archive that is a FIFO or that only another user may read.
#include <gtest/gtest.h>

#include "Plattform/Fehler.h"
#include "Plattform/ZipArchiv.h"
#include "Testhilfe/AndererNutzer.h"
#include "Testhilfe/Dateisystem.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Zip.h"

namespace velmar {
namespace {

namespace fs = std::filesystem;

// The kind of the error that opening the archive raises; -1 when it opens.
int ArtBeimOeffnen(const fs::path& archiv) {
  try {
    ZipArchiv::Oeffne(archiv);
  } catch (const Fehler& f) {
    return static_cast<int>(f.Art());
  }
  return -1;
}

TEST(ZipArchivPosix, FifoIstEinAusgabeUndGesperrtIstZugriff) {
  test::TempOrdner t;
  // Searchable for the other user, so that only the archive's mode decides.
  fs::permissions(t.Pfad(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const fs::path fifo = t / "fifo.zip";
  test::ErstelleFifo(fifo);
  EXPECT_EQ(ArtBeimOeffnen(fifo), static_cast<int>(Fehlerart::EinAusgabe));

  const fs::path gesperrt = t / "gesperrt.zip";
  test::BaueZip(gesperrt, {{"a", "x"}});
  ASSERT_EQ(ArtBeimOeffnen(gesperrt), -1);
  fs::permissions(gesperrt, fs::perms::none);
  EXPECT_EQ(test::AlsGewoehnlicherNutzer([&] { return 10 + ArtBeimOeffnen(gesperrt); }),
            10 + static_cast<int>(Fehlerart::Zugriff));
}

}  // namespace
}  // namespace velmar
