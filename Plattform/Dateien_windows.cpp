#include "Plattform/Dateien.h"
#include "Plattform/DateienIntern.h"
#include "Plattform/Naht.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Griffzugang.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Windowshilfe.h"
#include "Plattform/Zwischendatei.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace velmar::dateien {

namespace {

using windows::Lang;
using windows::WirfLetztenFehler;
using windows::WirfWindowsfehler;

[[noreturn]] void WirfBei(std::string_view taetigkeit, const fs::path& pfad) {
  WirfLetztenFehler(Bei(taetigkeit, pfad));
}

// Owns a Windows handle (files and folders opened here are never inherited:
// no security attributes with bInheritHandle).
class Griff {
 public:
  explicit Griff(HANDLE h = INVALID_HANDLE_VALUE) noexcept : h_(h) {}
  Griff(Griff&& anderer) noexcept : h_(anderer.Freigeben()) {}
  Griff& operator=(Griff&&) = delete;
  ~Griff() {
    if (Offen()) CloseHandle(h_);
  }
  bool Offen() const noexcept { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE Wert() const noexcept { return h_; }
  HANDLE Freigeben() noexcept { return std::exchange(h_, INVALID_HANDLE_VALUE); }

 private:
  HANDLE h_;
};

HANDLE GriffVon(const Deskriptor& d) { return reinterpret_cast<HANDLE>(Griffzugang::Griff(d)); }

// The handle as the portable Deskriptor, which owns it from here on.
Deskriptor AlsDeskriptor(Griff griff) {
  return Griffzugang::Von(reinterpret_cast<std::intptr_t>(griff.Freigeben()));
}

void SchreibeGanz(const Deskriptor& d, std::string_view inhalt, const fs::path& datei) {
  d.Schreibe(inhalt.data(), inhalt.size(), "„" + dateien::Utf8(datei) + "“");
}

std::uint64_t Groesse(HANDLE h, const fs::path& datei) {
  LARGE_INTEGER groesse{};
  if (!GetFileSizeEx(h, &groesse)) WirfBei("Lesen", datei);
  return static_cast<std::uint64_t>(groesse.QuadPart);
}

// True when another program holds the file without delete sharing: a rename over
// it, or its removal, is then refused as "access denied" although the file is only busy.
bool Besetzt(const fs::path& datei) {
  const HANDLE h = CreateFileW(Lang(datei).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

bool IstOrdnerSelbst(const fs::path& pfad) {
  const DWORD art = GetFileAttributesW(Lang(pfad).c_str());
  return art != INVALID_FILE_ATTRIBUTES && (art & FILE_ATTRIBUTE_DIRECTORY) && !(art & FILE_ATTRIBUTE_REPARSE_POINT);
}

[[noreturn]] void WirfVerschieben(DWORD fehler, const fs::path& von, const fs::path& nach) {
  const std::string was = "Verschieben von „" + dateien::Utf8(von) + "“ nach „" + dateien::Utf8(nach) + "“";
  // Windows says "access denied" for a file moved onto a folder: the folder is in
  // the way, no right is missing (EISDIR on POSIX).
  if (fehler == ERROR_ACCESS_DENIED && !IstOrdnerSelbst(von) && IstOrdnerSelbst(nach))
    throw Fehler(Fehlerart::EinAusgabe, was + ": das Ziel ist ein Ordner");
  if (fehler == ERROR_ACCESS_DENIED && (Besetzt(nach) || Besetzt(von))) fehler = ERROR_SHARING_VIOLATION;
  WirfWindowsfehler(fehler, was);
}

// The names in the open folder, read through its own handle (a second open by
// name would have to share deletion with the handle that holds the folder).
std::vector<std::wstring> Namen(HANDLE ordner, const fs::path& anzeige) {
  std::vector<std::wstring> namen;
  alignas(8) unsigned char puffer[64 * 1024];
  for (FILE_INFO_BY_HANDLE_CLASS art = FileIdBothDirectoryRestartInfo;; art = FileIdBothDirectoryInfo) {
    if (!GetFileInformationByHandleEx(ordner, art, puffer, sizeof puffer)) {
      if (GetLastError() == ERROR_NO_MORE_FILES) return namen;
      WirfBei("Lesen", anzeige);
    }
    for (std::size_t stelle = 0;;) {
      const auto* eintrag = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(puffer + stelle);
      const std::wstring_view n(eintrag->FileName, eintrag->FileNameLength / sizeof(wchar_t));
      if (n != L"." && n != L"..") namen.emplace_back(n);
      if (eintrag->NextEntryOffset == 0) break;
      stelle += eintrag->NextEntryOffset;
    }
  }
}

// Removes what `pfad` names. Every step opens the name itself, never what a
// reparse point (symbolic link, junction) points to: a link is removed where it
// stands. A folder is held without delete sharing while its content goes, so it
// cannot be renamed away and replaced by a link meanwhile.
void Entferne(const std::wstring& pfad, const fs::path& anzeige) {
  Griff h(CreateFileW(pfad.c_str(), DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.Offen()) {
    const DWORD fehler = GetLastError();
    if (fehler == ERROR_FILE_NOT_FOUND || fehler == ERROR_PATH_NOT_FOUND) return;
    WirfWindowsfehler(fehler, Bei("Entfernen", anzeige));
  }
  FILE_BASIC_INFO grund{};
  if (!GetFileInformationByHandleEx(h.Wert(), FileBasicInfo, &grund, sizeof grund)) WirfBei("Entfernen", anzeige);
  const bool ordner = (grund.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                      (grund.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  if (ordner) {
    // Names first, removal after, so the listing never runs over a changing folder.
    std::vector<std::wstring> namen = Namen(h.Wert(), anzeige);
    for (const std::wstring& n : namen) Entferne(pfad + L"\\" + n, anzeige / windows::AlsPfad(n));
  }
  // A read-only file cannot be marked for deletion: POSIX removes it all the same.
  if (grund.FileAttributes & FILE_ATTRIBUTE_READONLY) {
    grund.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (grund.FileAttributes == 0) grund.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    naht::Rufe("Rechte setzen", anzeige, FALSE,
               [&] { return SetFileInformationByHandle(h.Wert(), FileBasicInfo, &grund, sizeof grund); });
  }
  FILE_DISPOSITION_INFO weg{};
  weg.DeleteFile = TRUE;
  if (!naht::Rufe("Entfernen", anzeige, FALSE,
                  [&] { return SetFileInformationByHandle(h.Wert(), FileDispositionInfo, &weg, sizeof weg); }))
    WirfBei("Entfernen", anzeige);
}

}  // namespace

namespace {

// Renames the open file over `ziel` with POSIX semantics (Windows 10 and later):
// a reader that holds the old file open with delete sharing keeps its file and
// does not stop the replace. False where the system lacks the call.
bool ErsetzeMitGriff(HANDLE datei, const std::wstring& ziel) {
  // FILE_RENAME_INFO with its Flags member and the Windows 10 class, which the
  // headers offer only for newer targets than this build names.
  struct Umbenennung {
    DWORD Flags;
    HANDLE RootDirectory;
    DWORD FileNameLength;
    WCHAR FileName[1];
  };
  constexpr DWORD kErsetzen = 0x1, kPosix = 0x2;
  constexpr auto kUmbenennungEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);  // FileRenameInfoEx
  std::vector<unsigned char> puffer(sizeof(Umbenennung) + ziel.size() * sizeof(wchar_t));
  auto* angabe = reinterpret_cast<Umbenennung*>(puffer.data());
  angabe->Flags = kErsetzen | kPosix;
  angabe->RootDirectory = nullptr;
  angabe->FileNameLength = static_cast<DWORD>(ziel.size() * sizeof(wchar_t));
  std::copy(ziel.begin(), ziel.end(), angabe->FileName);
  // ungezählt: counted where ErsetzeAtomar calls this rename.
  return SetFileInformationByHandle(datei, kUmbenennungEx, angabe, static_cast<DWORD>(puffer.size()));
}

// Another writer of the same file that is still flushing it, or a reader (a virus
// scanner, the desktop's indexer) holding it for a moment, makes the system refuse a
// replacement as access denied: tried again for a while, as such holders let go soon.
constexpr int kBesetztVersuche = 200;
constexpr DWORD kBesetztPauseMs = 5;

template <typename Ersetzen>
bool WennFrei(const std::wstring& ziel, Ersetzen ersetzen) {
  for (int versuch = 1;; ++versuch) {
    if (ersetzen()) return true;
    const DWORD fehler = GetLastError();
    // A folder in the way is refused as access denied too, and stays in the way.
    const DWORD art = GetFileAttributesW(ziel.c_str());
    const bool ordner = art != INVALID_FILE_ATTRIBUTES && (art & FILE_ATTRIBUTE_DIRECTORY);
    if ((fehler != ERROR_ACCESS_DENIED && fehler != ERROR_SHARING_VIOLATION) || ordner ||
        versuch >= kBesetztVersuche) {
      SetLastError(fehler);
      return false;
    }
    Sleep(kBesetztPauseMs);
  }
}

bool ErsetzeMitGriffWennFrei(HANDLE datei, const std::wstring& ziel) {
  return WennFrei(ziel, [&] { return ErsetzeMitGriff(datei, ziel); });
}

}  // namespace

void ErsetzeAtomar(const fs::path& gegeben, std::string_view inhalt) {
  // Through a link to the file it names: the link stays a link.
  const fs::path ziel = intern::Schreibziel(gegeben);
  Zwischendatei neu(ziel);
  const fs::path& pfad = neu.Pfad();
  const std::wstring neuLang = Lang(pfad);
  const std::wstring zielLang = Lang(ziel);
  // Shared for reading and deletion: once renamed, readers may open the new file and
  // another writer may replace it while this handle still flushes it.
  Griff h(naht::Rufe("Anlegen", pfad, INVALID_HANDLE_VALUE, [&] {
    return CreateFileW(neuLang.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  }));
  if (!h.Offen()) WirfBei("Öffnen", pfad);
  Deskriptor d = AlsDeskriptor(std::move(h));
  SchreibeGanz(d, inhalt, pfad);
  const HANDLE griff = GriffVon(d);
  if (!naht::Rufe("Festschreiben", pfad, FALSE, [&] { return FlushFileBuffers(griff); }))
    WirfBei("Festschreiben", pfad);
  if (naht::Rufe("Umbenennen", ziel, FALSE, [&] { return ErsetzeMitGriffWennFrei(griff, zielLang); })) {
    neu.Veroeffentlicht();
    // The new name is durable once the file's metadata is.
    if (!naht::Rufe("Festschreiben", ziel, FALSE, [&] { return FlushFileBuffers(griff); }))
      WirfBei("Festschreiben", ziel);
    d.Schliesse(ziel);
    return;
  }
  const DWORD fehler = GetLastError();
  if (fehler != ERROR_INVALID_PARAMETER && fehler != ERROR_NOT_SUPPORTED && fehler != ERROR_INVALID_FUNCTION &&
      fehler != ERROR_CALL_NOT_IMPLEMENTED)
    WirfVerschieben(fehler, pfad, ziel);
  d.Schliesse(pfad);
  // Older systems: the classic replace, written through before it returns.
  if (!naht::Ersetzend(pfad, ziel, FALSE, TRUE, [&] {
        return WennFrei(zielLang, [&] {
                 return MoveFileExW(neuLang.c_str(), zielLang.c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
               })
                   ? TRUE
                   : FALSE;
      }))
    WirfVerschieben(GetLastError(), pfad, ziel);
  neu.Veroeffentlicht();
}

void Festschreiben(const fs::path& datei) {
  // ungezählt: opened only so that the flush below, the counted call, can run.
  Griff h(CreateFileW(Lang(datei).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.Offen() || !naht::Rufe("Festschreiben", datei, FALSE, [&] { return FlushFileBuffers(h.Wert()); }))
    WirfBei("Festschreiben", datei);
}

void BaumFestschreiben(const fs::path& ordner, Festschreibweise, std::stop_token abbruch) {
  // A whole volume is flushed only with an administrator's rights.
  intern::FestschreibenJedeDatei(ordner, std::move(abbruch));
}

void OrdnerFestschreiben(const fs::path&) {}

void VerschiebeDauerhaft(const fs::path& von, const fs::path& nach) {
  if (!naht::Ersetzend(von, nach, FALSE, TRUE, [&] {
        return MoveFileExW(Lang(von).c_str(), Lang(nach).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
      }))
    WirfVerschieben(GetLastError(), von, nach);
}

void HaengeAn(const fs::path& datei, std::string_view inhalt, std::string_view beiNeuerDatei) {
  // Append access only: every write goes to the end as one piece, whoever else writes.
  Griff h(naht::Rufe("Anlegen", datei, INVALID_HANDLE_VALUE, [&] {
    return CreateFileW(Lang(datei).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }));
  if (!h.Offen()) WirfBei("Öffnen", datei);
  const std::uint64_t groesse = Groesse(h.Wert(), datei);
  Deskriptor d = AlsDeskriptor(std::move(h));
  SchreibeGanz(d, intern::Anhang(groesse == 0, inhalt, beiNeuerDatei), datei);
  d.Schliesse(datei);
}

void Verschiebe(const fs::path& von, const fs::path& nach) {
  if (!naht::Ersetzend(von, nach, FALSE, TRUE,
                       [&] { return MoveFileExW(Lang(von).c_str(), Lang(nach).c_str(), MOVEFILE_REPLACE_EXISTING); }))
    WirfVerschieben(GetLastError(), von, nach);
}

bool VerschiebeOhneErsetzen(const fs::path& von, const fs::path& nach) {
  if (intern::LiegtIn(Absolut(nach), Absolut(von)))
    throw Fehler(Fehlerart::UngueltigeOperation, "Verschieben von „" + dateien::Utf8(von) + "“ nach „" + dateien::Utf8(nach) +
                                                     "“: Das Ziel liegt im Ordner selbst.");
  // Without MOVEFILE_REPLACE_EXISTING the system refuses any existing target.
  if (naht::Rufe("Umbenennen", nach, FALSE, [&] { return MoveFileExW(Lang(von).c_str(), Lang(nach).c_str(), 0); }))
    return true;
  const DWORD fehler = GetLastError();
  if (fehler == ERROR_ALREADY_EXISTS || fehler == ERROR_FILE_EXISTS) return false;
  WirfVerschieben(fehler, von, nach);
}

// Windows renames without replacing in one call: the same operation.
bool intern::VerschiebeOhneErsetzenErsatzweise(const fs::path& von, const fs::path& nach) {
  return VerschiebeOhneErsetzen(von, nach);
}

void EntferneBaum(const fs::path& pfad) {
  // The last name as given, too: normalised, "x\." and "x\y\.." would name x.
  std::wstring_view gegeben = pfad.native();
  while (gegeben.size() > 1 && (gegeben.back() == L'\\' || gegeben.back() == L'/')) gegeben.remove_suffix(1);
  if (const auto schnitt = gegeben.find_last_of(L"\\/"); schnitt != std::wstring_view::npos)
    gegeben.remove_prefix(schnitt + 1);
  if (gegeben == L"." || gegeben == L"..") WirfArgument("pfad");
  const fs::path name = pfad.lexically_normal().has_filename() ? pfad.lexically_normal().filename()
                                                               : pfad.lexically_normal().parent_path().filename();
  if (name.empty() || name == "." || name == "..") WirfArgument("pfad");
  std::wstring weg = Lang(pfad);
  while (weg.size() > 7 && weg.back() == L'\\') weg.pop_back();
  Entferne(weg, pfad);
}

std::vector<Ordnereintrag> ListeOrdner(const fs::path& ordner) {
  // Listed and typed through the "\\?\" form, as every other call here: the
  // standard library's listing asks for each entry's type by its plain path, which
  // Win32 normalises, so that it would miss a folder longer than MAX_PATH.
  struct Suche {
    HANDLE h;
    ~Suche() {
      if (h != INVALID_HANDLE_VALUE) FindClose(h);
    }
  };
  std::vector<Ordnereintrag> eintraege;
  WIN32_FIND_DATAW daten{};
  std::wstring muster = Lang(ordner);
  if (!muster.ends_with(L'\\')) muster += L'\\';
  const Suche suche{FindFirstFileExW((muster + L'*').c_str(), FindExInfoBasic, &daten, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH)};
  if (suche.h == INVALID_HANDLE_VALUE) WirfBei("Lesen", ordner);
  do {
    const std::wstring_view name = daten.cFileName;
    if (name == L"." || name == L"..") continue;
    // A link or junction to a folder is no folder of its own.
    const bool istOrdner = (daten.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                           (daten.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    eintraege.push_back({ordner / windows::AlsPfad(name), windows::Schmal(name), istOrdner});
  } while (FindNextFileW(suche.h, &daten));
  if (GetLastError() != ERROR_NO_MORE_FILES) WirfBei("Lesen", ordner);
  return eintraege;
}

namespace {

bool Fehlt(DWORD fehler) {
  return fehler == ERROR_FILE_NOT_FOUND || fehler == ERROR_PATH_NOT_FOUND || fehler == ERROR_DIRECTORY ||
         fehler == ERROR_INVALID_NAME || fehler == ERROR_BAD_NETPATH || fehler == ERROR_BAD_NET_NAME;
}

// A reparse point that stands for another name (a symbolic link, a junction) is a
// link; others (a cloud file's placeholder, a deduplicated file) are what they hold.
bool IstVerweis(const fs::path& pfad) {
  Griff h(CreateFileW(Lang(pfad).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  FILE_ATTRIBUTE_TAG_INFO info{};
  return h.Offen() && GetFileInformationByHandleEx(h.Wert(), FileAttributeTagInfo, &info, sizeof info) &&
         IsReparseTagNameSurrogate(info.ReparseTag);
}

// The attributes of what a chain of links leads to, through a handle opened on it.
std::optional<BY_HANDLE_FILE_INFORMATION> AmZiel(const fs::path& pfad) {
  Griff h(CreateFileW(Lang(pfad).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h.Offen()) {
    if (Fehlt(GetLastError())) return std::nullopt;
    WirfBei("Prüfen", pfad);
  }
  if (!GetFileInformationByHandle(h.Wert(), &info)) WirfBei("Prüfen", pfad);
  return info;
}

// The missing folders, the outermost last; another process may make one meanwhile.
BOOL LegeAn(const std::vector<std::wstring>& fehlend) {
  for (auto weg = fehlend.rbegin(); weg != fehlend.rend(); ++weg) {
    // ungezählt: the chain is one call, counted where ErstelleOrdner makes it (as on POSIX).
    if (!CreateDirectoryW(weg->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
  }
  return TRUE;
}

Dateiart ArtNach(DWORD merkmale) {
  return (merkmale & FILE_ATTRIBUTE_DIRECTORY) ? Dateiart::Ordner : Dateiart::Datei;
}

}  // namespace

Dateiart Art(const fs::path& pfad, Verweise verweise) {
  // The attributes alone for the common case; a handle only for a reparse point.
  const DWORD merkmale = GetFileAttributesW(Lang(pfad).c_str());
  if (merkmale == INVALID_FILE_ATTRIBUTES) {
    if (Fehlt(GetLastError())) return Dateiart::Keine;
    WirfBei("Prüfen", pfad);
  }
  if (!(merkmale & FILE_ATTRIBUTE_REPARSE_POINT)) return ArtNach(merkmale);
  if (verweise == Verweise::Selbst) return IstVerweis(pfad) ? Dateiart::Link : ArtNach(merkmale);
  const std::optional<BY_HANDLE_FILE_INFORMATION> ziel = AmZiel(pfad);
  return ziel ? ArtNach(ziel->dwFileAttributes) : Dateiart::Keine;
}

std::optional<std::uint64_t> Dateigroesse(const fs::path& pfad) noexcept {
  try {
    const std::optional<BY_HANDLE_FILE_INFORMATION> info = AmZiel(pfad);
    if (!info || (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
    return (static_cast<std::uint64_t>(info->nFileSizeHigh) << 32) | info->nFileSizeLow;
  } catch (...) {
    return std::nullopt;
  }
}

void ErstelleOrdner(const fs::path& ordner) {
  const std::wstring ziel = Lang(ordner);
  // The folders from the first missing one down; a root is always there.
  std::vector<std::wstring> fehlend;
  for (std::wstring weg = ziel;;) {
    const DWORD merkmale = GetFileAttributesW(weg.c_str());
    if (merkmale != INVALID_FILE_ATTRIBUTES) break;
    fehlend.push_back(weg);
    const std::size_t schnitt = weg.find_last_of(L'\\');
    if (schnitt == std::wstring::npos || schnitt < 7 || schnitt + 1 == weg.size()) break;
    weg.resize(schnitt);
  }
  if (!naht::Rufe("Anlegen", ordner, FALSE, [&] { return LegeAn(fehlend); })) WirfBei("Anlegen", ordner);
  // An existing file of that name is no folder.
  if (!IstOrdner(ordner)) WirfWindowsfehler(ERROR_DIRECTORY, Bei("Anlegen", ordner));
}

fs::path Absolut(const fs::path& pfad) {
  if (pfad.empty()) WirfArgument("pfad");
  return windows::AlsPfad(windows::Voll(pfad));
}

bool EntferneLeerenOrdner(const fs::path& ordner) {
  if (naht::Rufe("Entfernen", ordner, FALSE, [&] { return RemoveDirectoryW(Lang(ordner).c_str()); })) return true;
  const DWORD fehler = GetLastError();
  if (fehler == ERROR_DIR_NOT_EMPTY) return false;
  if (fehler == ERROR_FILE_NOT_FOUND || fehler == ERROR_PATH_NOT_FOUND) return true;
  WirfWindowsfehler(fehler, Bei("Entfernen", ordner));
}

}  // namespace velmar::dateien
