// A package's archive bytes as the package check reads them, through the
// shared ZIP reader from a file: the reserved members read bounded after a look
// at the central directory, then the payload read and hashed.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Global.Pakete/Paketinhalt.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/System.h"
#include "Plattform/Zieldatei.h"
#include "Plattform/ZipArchiv.h"
#include "fuzz/Fuzzziel.h"

namespace {

// One file for the whole run, refilled for every input and removed at its end; the
// package check reads both looks through one open file, as it does here. In memory
// where the system offers a folder for that: a file on disk costs two thirds of the runs.
struct Arbeitsdatei {
  std::filesystem::path pfad;
  Arbeitsdatei() {
    std::error_code fehler;
    const std::filesystem::path ordner =
        std::filesystem::is_directory("/dev/shm", fehler) ? "/dev/shm" : std::filesystem::temp_directory_path();
    pfad = ordner / ("velmar-fuzz-paket-" + std::to_string(velmar::system::Prozessnummer()) + ".zip");
  }
  ~Arbeitsdatei() {
    std::error_code egal;
    std::filesystem::remove(pfad, egal);
  }
};

const std::filesystem::path& Pfad() {
  static const Arbeitsdatei datei;
  return datei.pfad;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  using velmar::pakete::Paketinhalt;
  {
    velmar::dateien::Zieldatei ziel(Pfad());
    ziel.Schreibe(velmar::fuzz::Text(daten, groesse));
    ziel.Schliesse();
  }
  const velmar::dateien::Deskriptor datei = velmar::dateien::OeffneZumLesen(Pfad());

  // The first look, as the check takes it before the signature: the central
  // directory alone and the two reserved members.
  velmar::fuzz::NurUngueltigeDaten([&] {
    const velmar::ZipArchiv zip =
        velmar::ZipArchiv::Oeffne(datei, velmar::ZipArchiv::Pruefung::NurVerzeichnis);
    for (std::string_view name : {Paketinhalt::Inhaltsverzeichnis, Paketinhalt::Signaturdatei}) {
      if (const velmar::ZipArchiv::Eintrag* eintrag = zip.Finde(name))
        static_cast<void>(Paketinhalt::LiesBegrenzt(zip, *eintrag, Paketinhalt::HoechstVerzeichnisBytes));
    }
  });
  // Then the whole payload, from the archive opened with the full check.
  velmar::fuzz::NurUngueltigeDaten([&] {
    const velmar::ZipArchiv zip = velmar::ZipArchiv::Oeffne(datei);
    const auto eintraege = Paketinhalt::Lies(zip);
    velmar::fuzz::Verlange(eintraege.size() <= Paketinhalt::HoechstEintraege);
    for (const auto& e : eintraege) velmar::fuzz::Verlange(!Paketinhalt::PfadFehler(e.Pfad));
  });
  return 0;
}
