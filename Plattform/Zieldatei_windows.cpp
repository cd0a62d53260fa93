/*
 * Writes a file through one Win32 handle wrapped in a Deskriptor and counts its bytes; opening,
 * emptying and appending each keep the file pointer and the count in step.
 */
#include "Plattform/Zieldatei.h"
#include "Plattform/Naht.h"

#include <windows.h>

#include <string>

#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Griffzugang.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Windowshilfe.h"

namespace velmar::dateien {

namespace {

Deskriptor Erstelle(const std::filesystem::path& datei, Zieldatei::Beginn beginn) {
  // Not inheritable (no security attributes); readers may look in meanwhile.
  const HANDLE h = naht::Rufe("Anlegen", datei, INVALID_HANDLE_VALUE, [&] {
    // FILE_SHARE_WRITE is left out, so a second open for writing fails while this handle is open.
    // CREATE_ALWAYS empties an existing file, OPEN_ALWAYS keeps its bytes.
    return CreateFileW(windows::Lang(datei).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       beginn == Zieldatei::Beginn::Leer ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  });
  if (h == INVALID_HANDLE_VALUE) windows::WirfLetztenFehler(Bei("Öffnen", datei));
  return Griffzugang::Von(reinterpret_cast<std::intptr_t>(h));
}

HANDLE Griff(const Deskriptor& d) { return reinterpret_cast<HANDLE>(Griffzugang::Griff(d)); }

}  // namespace

Zieldatei::Zieldatei(std::filesystem::path datei, Beginn beginn)
    : datei_(std::move(datei)), deskriptor_(Erstelle(datei_, beginn)) {
  if (beginn == Beginn::Leer) return;
  LARGE_INTEGER ende{};
  // OPEN_ALWAYS leaves the pointer at 0, where the next write would overwrite the kept bytes. The
  // new position is the file's size.
  if (!SetFilePointerEx(Griff(deskriptor_), LARGE_INTEGER{}, &ende, FILE_END))
    windows::WirfLetztenFehler(Bei("Öffnen", datei_));
  geschrieben_ = static_cast<std::uint64_t>(ende.QuadPart);
}

void Zieldatei::Leere() {
  // The order matters: SetEndOfFile cuts at the current pointer. After 500 written bytes it stands
  // at 500, and cutting there first would drop nothing.
  if (!SetFilePointerEx(Griff(deskriptor_), LARGE_INTEGER{}, nullptr, FILE_BEGIN) ||
      !naht::Rufe("Leeren", datei_, FALSE, [&] { return SetEndOfFile(Griff(deskriptor_)); }))
    windows::WirfLetztenFehler(Bei("Leeren", datei_));
  geschrieben_ = 0;
}

void Zieldatei::Schreibe(std::string_view daten) {
  if (!deskriptor_.Offen())
    throw Fehler(Fehlerart::UngueltigeOperation, Bei("Schreiben", datei_) + ": schon geschlossen");
  deskriptor_.Schreibe(daten.data(), daten.size(), "„" + dateien::Utf8(datei_) + "“");
  // Counted only once the write has returned; an exception leaves the count as it was.
  geschrieben_ += daten.size();
}

void Zieldatei::Schliesse() { deskriptor_.Schliesse(datei_); }

}  // namespace velmar::dateien
