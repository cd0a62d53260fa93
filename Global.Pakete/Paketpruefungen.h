// The package check functions the store is given: the whole signature check
// wrapped into a Paketpruefung.
#pragma once

#include "Global.Paketvertrag/Paketpruefung.h"

namespace velmar::pakete {

// Declared only, so that the launcher's commands, which take the maker's check,
// see nothing of the certificate library behind it.
class Vertrauen;

class Paketpruefungen {
 public:
  Paketpruefungen() = delete;

  // The maker's check under the built-in trust set, built at once
  // (Vertrauen::Velmar), so a missing or altered built-in root raises here, not
  // at the first package. The function checks the package file under that one
  // trust set for the life of the process and lets a package through exactly
  // when the result is trustworthy; otherwise it returns "Signatur ungültig
  // ({grund}) – nicht ausgeführt.". It reads the open package as a ZIP archive
  // only (so a gzip-compressed tar never passes) and hands a package it lets
  // pass the archive it checked; it may be called on several threads at once.
  static aktualisierung::Paketpruefung Velmar();
  // The same check under another trust set.
  static aktualisierung::Paketpruefung Velmar(Vertrauen vertrauen);
};

}  // namespace velmar::pakete
