// A gzip-compressed tar archive read member by member from an open file, the tar
// counterpart of ZipArchiv: the header of the next member, then its bytes.
//
// Names and link targets are handed over as the archive holds them (raw bytes); what
// may be made of them is the caller's judgement. A read of the file that fails
// raises Fehler(EinAusgabe) with the read's message; an archive the reader cannot
// read raises Fehler(UngueltigeDaten) with the reader's message, and a file whose
// first member is not behind a gzip stream raises Fehler(UngueltigeDaten)
// "Weder zip noch tar.gz.".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Plattform/Deskriptor.h"

namespace velmar {

class TarArchiv {
 public:
  enum class Art { Datei, Ordner, Link, Hartlink, Anderes };

  struct Eintrag {
    std::string name;
    Art art = Art::Anderes;
    std::uint32_t rechte = 0;  // the permission bits the archive gives
    std::string ziel;          // the target of a symbolic or hard link
  };

  // Reads `datei` from its start; `pfad` names it in errors. The file must stay open
  // while the archive is read.
  TarArchiv(const dateien::Deskriptor& datei, const std::filesystem::path& pfad);
  ~TarArchiv();
  TarArchiv(const TarArchiv&) = delete;
  TarArchiv& operator=(const TarArchiv&) = delete;

  // The header of the next member, or nothing after the last one.
  std::optional<Eintrag> Naechster();
  // The next bytes of the current member into `daten`; 0 at its end.
  std::size_t Lies(char* daten, std::size_t groesse);

 private:
  struct Zustand;
  std::unique_ptr<Zustand> zustand_;
};

}  // namespace velmar
