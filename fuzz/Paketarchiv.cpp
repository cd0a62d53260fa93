// A package's archive bytes as the package check reads them, through the
// shared ZIP reader from an in-memory file: the reserved members read bounded
// after a look at the central directory, then the payload read and hashed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "Global.Pakete/Paketinhalt.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/ZipArchiv.h"
#include "fuzz/Fuzzziel.h"

namespace {

// One in-memory file for the whole run, refilled for every input.
velmar::dateien::Deskriptor& Datei() {
  static velmar::dateien::Deskriptor datei(memfd_create("paket", MFD_CLOEXEC));
  if (!datei.Offen()) std::abort();
  return datei;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  using velmar::pakete::Paketinhalt;
  const int nummer = Datei().Nummer();
  if (ftruncate(nummer, 0) != 0 || pwrite(nummer, daten, groesse, 0) != static_cast<ssize_t>(groesse) ||
      lseek(nummer, 0, SEEK_SET) != 0)
    std::abort();

  // The first look, as the check takes it before the signature: the central
  // directory alone and the two reserved members.
  velmar::fuzz::NurUngueltigeDaten([&] {
    const velmar::ZipArchiv zip =
        velmar::ZipArchiv::Oeffne(Datei(), velmar::ZipArchiv::Pruefung::NurVerzeichnis);
    for (std::string_view name : {Paketinhalt::Inhaltsverzeichnis, Paketinhalt::Signaturdatei}) {
      if (const velmar::ZipArchiv::Eintrag* eintrag = zip.Finde(name))
        static_cast<void>(Paketinhalt::LiesBegrenzt(zip, *eintrag, Paketinhalt::HoechstVerzeichnisBytes));
    }
  });
  if (lseek(nummer, 0, SEEK_SET) != 0) std::abort();
  // Then the whole payload, from the archive opened with the full check.
  velmar::fuzz::NurUngueltigeDaten([&] {
    const velmar::ZipArchiv zip = velmar::ZipArchiv::Oeffne(Datei());
    const auto eintraege = Paketinhalt::Lies(zip);
    velmar::fuzz::Verlange(eintraege.size() <= Paketinhalt::HoechstEintraege);
    for (const auto& e : eintraege) velmar::fuzz::Verlange(!Paketinhalt::PfadFehler(e.Pfad));
  });
  return 0;
}
