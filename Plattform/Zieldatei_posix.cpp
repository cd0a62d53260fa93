/*
 * Writes a file through one descriptor and counts its bytes; opening, emptying and appending each
 * keep the file offset and the count in step.
 */
#include "Plattform/Zieldatei.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "Plattform/Fehler.h"
#include "Plattform/Griffzugang_posix.h"
#include "Plattform/Naht.h"
#include "Plattform/Text.h"

namespace velmar::dateien {

Zieldatei::Zieldatei(std::filesystem::path datei, Beginn beginn)
    : datei_(std::move(datei)),
      deskriptor_(AusNummer(naht::Rufe("Anlegen", datei_, -1, [&] {
        return ::open(datei_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (beginn == Beginn::Leer ? O_TRUNC : 0), 0644);
      }))) {
  if (!deskriptor_.Offen()) WirfSystemfehler(errno, Bei("Öffnen", datei_));
  if (beginn == Beginn::Fortsetzen) {
    // Without O_APPEND the offset starts at 0, so the next write would overwrite the kept bytes.
    // The offset returned is the size: 500 kept bytes give a count of 500.
    const off_t ende = ::lseek(Nummer(deskriptor_), 0, SEEK_END);
    if (ende < 0) WirfSystemfehler(errno, Bei("Öffnen", datei_));
    geschrieben_ = static_cast<std::uint64_t>(ende);
  }
}

void Zieldatei::Leere() {
  // ftruncate does not move the offset; without the seek, the next write would leave a gap of
  // zeros before it.
  if (naht::Rufe("Leeren", datei_, -1, [&] { return ::ftruncate(Nummer(deskriptor_), 0); }) != 0 ||
      ::lseek(Nummer(deskriptor_), 0, SEEK_SET) < 0)
    WirfSystemfehler(errno, Bei("Leeren", datei_));
  geschrieben_ = 0;
}

void Zieldatei::Schreibe(std::string_view daten) {
  if (!deskriptor_.Offen())
    throw Fehler(Fehlerart::UngueltigeOperation, Bei("Schreiben", datei_) + ": schon geschlossen");
  deskriptor_.Schreibe(daten.data(), daten.size(), text::Zitat(datei_.string()));
  geschrieben_ += daten.size();
}

void Zieldatei::Schliesse() { deskriptor_.Schliesse(datei_); }

}  // namespace velmar::dateien
