// A package file held open from its check to its unpacking: the store hashes,
// checks and unpacks one open file, never a second one opened by its name, and
// unpacks it through the archive the check read, in the form the check read it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "Global.Paketvertrag/Entpackziel.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Lesewache.h"
#include "Plattform/ZipArchiv.h"

namespace velmar::aktualisierung {

class Paketdatei {
 public:
  // What a package archive may declare before its central directory is read:
  // the content table's 2000 payload members, as many folder entries, and the
  // two reserved members; each entry with its fixed part, a name of up to 260
  // UTF-16 code units (780 bytes) and room for the usual extra fields.
  static constexpr std::uint64_t HoechstNutzlast = 2000;
  static constexpr std::uint64_t HoechstEintraege = 2 * HoechstNutzlast + 2;
  static constexpr ZipArchiv::Grenzen Archivgrenzen{HoechstEintraege, HoechstEintraege * (46 + 780 + 256)};

  // Opens the existing regular file for reading; Fehler(EinAusgabe or Zugriff)
  // when it cannot be.
  explicit Paketdatei(std::filesystem::path pfad);
  // From now on every read of it waits at most the stall time of `frist` (a file on
  // a share that may stop answering; Deskriptor::Bewache).
  void Bewache(const dateien::Lesefrist& frist) { datei_.Bewache(frist); }

  const std::filesystem::path& Pfad() const noexcept { return pfad_; }
  const dateien::Deskriptor& Datei() const noexcept { return datei_; }

  // The archive a check read this file through and let pass; it must have been
  // opened on Datei() with the full check (an argument error otherwise).
  void Geprueft(ZipArchiv archiv);
  // That archive; nothing when the check handed none over.
  const ZipArchiv* Archiv() const noexcept { return archiv_ ? &*archiv_ : nullptr; }

  // Where a check that reads the payload writes it while it reads (the store's
  // work folder); nothing when nobody asked for it. The target must outlive the
  // check.
  void EntpackeNach(Entpackziel* ziel) noexcept { ziel_ = ziel; }
  Entpackziel* Ziel() const noexcept { return ziel_; }

 private:
  std::filesystem::path pfad_;
  dateien::Deskriptor datei_;
  std::optional<ZipArchiv> archiv_;
  Entpackziel* ziel_ = nullptr;
};

}  // namespace velmar::aktualisierung
