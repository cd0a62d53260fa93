// Reading the manifest out of a package. Runs on packages that are not verified
// yet (the download size shown during an install), so everything it reads is
// bounded: the archive's entries and central directory by its end record
// (Paketdatei::Archivgrenzen), before the directory is read, and the manifest's
// entries while it is read.
#pragma once

#include <cstdint>
#include <filesystem>

#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"
#include "Global.Paketvertrag/Paketdatei.h"

namespace velmar::aktualisierung {

struct Fassungsbau {
  static constexpr std::uint64_t HoechstManifest = 67108864;  // 64 MiB uncompressed

  // The manifest of the package's top-level member "manifest.json", or the error
  // text: a missing member, one larger than `hoechstens` (by its header or by the
  // bytes it really holds), the archive reader's message for a file that cannot
  // be opened or read, or the manifest's own error. The archive is closed on
  // every path.
  static Manifestergebnis LiesManifest(const std::filesystem::path& paket,
                                       std::uint64_t hoechstens = HoechstManifest);
  // The same from an open package: through the archive its check read, when
  // the check handed one over, else through the open file.
  static Manifestergebnis LiesManifest(const Paketdatei& paket, std::uint64_t hoechstens = HoechstManifest);
};

}  // namespace velmar::aktualisierung
