// The update source of a product: the catalog's address, or the one the user gave
// once with "--quelle", remembered in "quelle.txt" of the product folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "Global.Aktualisierung/Quellen/IQuelle.h"
#include "Starter/Katalogeintrag.h"
#include "Starter/Produktablage.h"
#include "Starter/Starterumgebung.h"

namespace velmar::starter {

class Quellwahl {
 public:
  // Chooses on the environment, which must outlive it.
  explicit Quellwahl(const Starterumgebung& umgebung) : umgebung_(umgebung), ablage_(umgebung) {}
  explicit Quellwahl(Starterumgebung&&) = delete;

  // The product's source: the address or folder remembered in "quelle.txt" (trimmed),
  // else an HTTPS source on the catalog's address; a file that holds nothing but
  // white space remembers nothing. A remembered http address to
  // another machine raises Fehler(Argument, "Nur https (http nur lokal).").
  std::unique_ptr<aktualisierung::IQuelle> Quelle(const Katalogeintrag& eintrag) const;
  // Remembers the source given with "--quelle" in "quelle.txt": an http(s) address
  // unchanged, anything else as a full path. An address the HTTPS source refuses
  // raises before anything is written, so it is never remembered; so does an
  // address of another scheme ("ftp://…", "file://…"), which is no folder name.
  void MerkeQuelle(std::string_view produkt, std::string_view quelle) const;
  // The bytes a file-by-file package will fetch for the own runtime identifier: the
  // sizes in its manifest, summed (at most the largest 64-bit value); 0 without a
  // manifest or an entry for the identifier.
  std::int64_t Gesamtgroesse(const std::filesystem::path& paket) const;

 private:
  const Starterumgebung& umgebung_;
  Produktablage ablage_;
};

}  // namespace velmar::starter
