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

Deskriptor Erstelle(const std::filesystem::path& datei) {
  // Not inheritable (no security attributes); readers may look in meanwhile.
  const HANDLE h = naht::Rufe("Anlegen", datei, INVALID_HANDLE_VALUE, [&] {
    return CreateFileW(windows::Lang(datei).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  });
  if (h == INVALID_HANDLE_VALUE) windows::WirfLetztenFehler(Bei("Öffnen", datei));
  return Griffzugang::Von(reinterpret_cast<std::intptr_t>(h));
}

}  // namespace

Zieldatei::Zieldatei(std::filesystem::path datei) : datei_(std::move(datei)), deskriptor_(Erstelle(datei_)) {}

void Zieldatei::Schreibe(std::string_view daten) {
  if (!deskriptor_.Offen())
    throw Fehler(Fehlerart::UngueltigeOperation, Bei("Schreiben", datei_) + ": schon geschlossen");
  deskriptor_.Schreibe(daten.data(), daten.size(), "„" + dateien::Utf8(datei_) + "“");
  geschrieben_ += daten.size();
}

void Zieldatei::Schliesse() { deskriptor_.Schliesse(datei_); }

}  // namespace velmar::dateien
