#include "Plattform/Ordner.h"
#include "Plattform/Naht.h"

#include <windows.h>

#include <utility>

#include "Plattform/Fehler.h"
#include "Plattform/Griffzugang.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Windowshilfe.h"

// Windows has no folder-relative calls in its documented API. Instead every
// folder on the way is opened by itself, as it stands (a reparse point, that is a
// symbolic link or a junction, is refused, never followed), and held open
// without delete sharing: a held folder, and every folder above one, can then be
// neither renamed nor removed, so the path that the next step takes leads through
// exactly the folders that were checked.
namespace velmar::dateien {

namespace {

void PruefeSegmente(const Teilpfad& pfad) {
  if (pfad.empty()) WirfArgument("pfad");
  for (const std::string& teil : pfad)
    if (!Ordner::NameMoeglich(teil)) WirfArgument("pfad");
}

Deskriptor AlsDeskriptor(HANDLE h) {
  return Griffzugang::Von(h == INVALID_HANDLE_VALUE ? Griffzugang::Ungueltig : reinterpret_cast<std::intptr_t>(h));
}

// Opens an existing folder as it stands; ERROR_CANT_RESOLVE_FILENAME for a
// reparse point, ERROR_DIRECTORY for anything that is not a folder.
HANDLE OeffneOrdnerSelbst(const std::wstring& pfad, DWORD& fehler) {
  const HANDLE h = CreateFileW(pfad.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    fehler = GetLastError();
    return h;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    fehler = GetLastError();
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    fehler = ERROR_CANT_RESOLVE_FILENAME;
  } else if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    fehler = ERROR_DIRECTORY;
  } else {
    return h;
  }
  CloseHandle(h);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

Ordner::Ordner(Deskriptor wurzel, std::filesystem::path ort) : wurzel_(std::move(wurzel)), ort_(std::move(ort)) {}

Ordner Ordner::Oeffne(const std::filesystem::path& pfad) {
  DWORD fehler = 0;
  const HANDLE h = OeffneOrdnerSelbst(windows::Lang(pfad), fehler);
  // The folder itself may be reached through links; only what lies inside is checked.
  if (h == INVALID_HANDLE_VALUE && fehler == ERROR_CANT_RESOLVE_FILENAME) {
    const HANDLE ueberLink = CreateFileW(windows::Lang(pfad).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (ueberLink == INVALID_HANDLE_VALUE) windows::WirfLetztenFehler("Öffnen von „" + dateien::Utf8(pfad) + "“");
    return Ordner(AlsDeskriptor(ueberLink), pfad);
  }
  if (h == INVALID_HANDLE_VALUE) windows::WirfWindowsfehler(fehler, "Öffnen von „" + dateien::Utf8(pfad) + "“");
  Deskriptor d = AlsDeskriptor(h);
  if (!d.Offen()) windows::WirfWindowsfehler(ERROR_TOO_MANY_OPEN_FILES, "Öffnen von „" + dateien::Utf8(pfad) + "“");
  return Ordner(std::move(d), pfad);
}

// Besides "/", the system takes "\\" as a separator and ":" as the start of a stream name.
bool Ordner::NameMoeglich(std::string_view teil) {
  return !teil.empty() && teil != "." && teil != ".." &&
         teil.find_first_of(std::string_view("/\\:\0", 4)) == teil.npos;
}

std::string Ordner::Anzeige(const Teilpfad& pfad) const { return "„" + Text(pfad) + "“ in „" + dateien::Utf8(ort_) + "“"; }

void Ordner::Wirf(int fehler, std::string_view taetigkeit, const Teilpfad& pfad) const {
  windows::WirfWindowsfehler(static_cast<unsigned long>(fehler), std::string(taetigkeit) + " von " + Anzeige(pfad));
}

void Ordner::NeueDatei::Schreibe(const char* daten, std::size_t anzahl) { d_.Schreibe(daten, anzahl, anzeige_); }

void Ordner::NeueDatei::Schliesse() {
  if (d_.Offen() && !CloseHandle(reinterpret_cast<HANDLE>(Griffzugang::Freigeben(d_))))
    windows::WirfLetztenFehler("Schließen von " + anzeige_);
}

namespace {

std::wstring Unterpfad(const std::filesystem::path& ort, const Teilpfad& pfad, std::size_t anzahl) {
  std::wstring weg = windows::Lang(ort);
  while (!weg.empty() && weg.back() == L'\\') weg.pop_back();
  for (std::size_t i = 0; i < anzahl; ++i) weg += L"\\" + windows::Breit(pfad[i]);
  return weg;
}

}  // namespace

const Deskriptor& Ordner::Oberordner(const Teilpfad& pfad, bool anlegen) {
  const Teilpfad oben(pfad.begin(), pfad.end() - 1);
  if (oben.empty()) return wurzel_;
  if (letzter_.Offen() && oben == letzterPfad_) return letzter_;

  // Each folder stays held while the next one below it is opened.
  Deskriptor aktuell;
  for (std::size_t i = 0; i < oben.size(); ++i) {
    const std::wstring weg = Unterpfad(ort_, oben, i + 1);
    const Teilpfad bisher(oben.begin(), oben.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    DWORD fehler = 0;
    HANDLE h = OeffneOrdnerSelbst(weg, fehler);
    if (h == INVALID_HANDLE_VALUE && (fehler == ERROR_FILE_NOT_FOUND || fehler == ERROR_PATH_NOT_FOUND) && anlegen) {
      if (!naht::Rufe("Anlegen", ort_, FALSE, [&] { return CreateDirectoryW(weg.c_str(), nullptr); }) &&
          GetLastError() != ERROR_ALREADY_EXISTS)
        Wirf(static_cast<int>(GetLastError()), "Anlegen", bisher);
      h = OeffneOrdnerSelbst(weg, fehler);
    }
    if (h == INVALID_HANDLE_VALUE) Wirf(static_cast<int>(fehler), "Öffnen", bisher);
    aktuell = AlsDeskriptor(h);
    if (!aktuell.Offen()) Wirf(ERROR_TOO_MANY_OPEN_FILES, "Öffnen", bisher);
  }
  letzterPfad_ = oben;
  letzter_ = std::move(aktuell);
  return letzter_;
}

void Ordner::ErstelleOrdner(const Teilpfad& pfad, std::uint32_t) {
  PruefeSegmente(pfad);
  Oberordner(pfad, true);
  const std::wstring weg = Unterpfad(ort_, pfad, pfad.size());
  if (naht::Rufe("Anlegen", ort_, FALSE, [&] { return CreateDirectoryW(weg.c_str(), nullptr); })) return;
  if (GetLastError() != ERROR_ALREADY_EXISTS) Wirf(static_cast<int>(GetLastError()), "Anlegen", pfad);
  // There already: acceptable only as a real folder, never as a link or a file.
  DWORD fehler = 0;
  const HANDLE vorhanden = OeffneOrdnerSelbst(weg, fehler);
  if (vorhanden == INVALID_HANDLE_VALUE) Wirf(static_cast<int>(fehler), "Anlegen", pfad);
  CloseHandle(vorhanden);
}

Ordner::NeueDatei Ordner::ErstelleDatei(const Teilpfad& pfad, std::uint32_t) {
  PruefeSegmente(pfad);
  Oberordner(pfad, true);
  // CREATE_NEW: an existing name fails, even a dangling link.
  const HANDLE h = naht::Rufe("Anlegen", ort_, INVALID_HANDLE_VALUE, [&] {
    return CreateFileW(Unterpfad(ort_, pfad, pfad.size()).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  });
  if (h == INVALID_HANDLE_VALUE) Wirf(static_cast<int>(GetLastError()), "Anlegen", pfad);
  return NeueDatei(AlsDeskriptor(h), Anzeige(pfad));
}

void Ordner::ErstelleLink(const Teilpfad& pfad, std::string_view ziel) {
  PruefeSegmente(pfad);
  Oberordner(pfad, true);
  std::wstring inhalt = windows::Breit(ziel);
  for (wchar_t& c : inhalt)
    if (c == L'/') c = L'\\';
  if (!naht::Rufe("Verknüpfen", ort_, BOOLEAN{FALSE}, [&] {
        return CreateSymbolicLinkW(Unterpfad(ort_, pfad, pfad.size()).c_str(), inhalt.c_str(),
                                   SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
      }))
    Wirf(static_cast<int>(GetLastError()), "Anlegen", pfad);
}

void Ordner::ErstelleHartlink(const Teilpfad& pfad, const Teilpfad& vorhanden) {
  PruefeSegmente(pfad);
  PruefeSegmente(vorhanden);
  // The folder of the existing file stays held while the link is made.
  Deskriptor quelle;
  if (vorhanden.size() > 1) {
    DWORD fehler = 0;
    const HANDLE h = OeffneOrdnerSelbst(Unterpfad(ort_, vorhanden, vorhanden.size() - 1), fehler);
    if (h == INVALID_HANDLE_VALUE) Wirf(static_cast<int>(fehler), "Öffnen", vorhanden);
    quelle = AlsDeskriptor(h);
  }
  const std::wstring alt = Unterpfad(ort_, vorhanden, vorhanden.size());
  const HANDLE datei = CreateFileW(alt.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (datei == INVALID_HANDLE_VALUE) Wirf(static_cast<int>(GetLastError()), "Verknüpfen", vorhanden);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool gewoehnlich = GetFileInformationByHandle(datei, &info) &&
                           !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
  if (!gewoehnlich) {
    CloseHandle(datei);
    throw Fehler(Fehlerart::EinAusgabe, "Verknüpfen von „" + Text(vorhanden) + "“: keine gewöhnliche Datei");
  }
  Oberordner(pfad, true);
  const bool gemacht = naht::Rufe("Verknüpfen", ort_, FALSE, [&] {
    return CreateHardLinkW(Unterpfad(ort_, pfad, pfad.size()).c_str(), alt.c_str(), nullptr);
  });
  const DWORD fehler = GetLastError();
  CloseHandle(datei);
  if (!gemacht) Wirf(static_cast<int>(fehler), "Anlegen", pfad);
}

}  // namespace velmar::dateien
