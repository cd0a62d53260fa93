#include "Plattform/Windowshilfe.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>

#include <vector>

#include "Plattform/Text.h"

namespace velmar::windows {

namespace {

// Every program of the system writes its standard streams as bytes, from the
// start: the C runtime's text mode would turn each "\n" into "\r\n". (This file
// is part of every program, since all platform code converts its texts here.)
const bool binaer = [] {
  for (int nummer = 0; nummer <= 2; ++nummer) _setmode(nummer, _O_BINARY);
  return true;
}();

}  // namespace

std::wstring Breit(std::string_view utf8) {
  const std::u16string einheiten = text::ZuUtf16(utf8);
  return std::wstring(einheiten.begin(), einheiten.end());
}

std::string Schmal(std::wstring_view utf16) {
  return text::AusUtf16(std::u16string(utf16.begin(), utf16.end()));
}

namespace {

constexpr std::wstring_view kLang = L"\\\\?\\";
constexpr std::wstring_view kLangUnc = L"\\\\?\\UNC\\";
constexpr std::wstring_view kGeraet = L"\\\\.\\";

bool IstLaufwerk(std::wstring_view weg) {
  return weg.size() >= 2 && weg[1] == L':' && ((weg[0] >= L'A' && weg[0] <= L'Z') || (weg[0] >= L'a' && weg[0] <= L'z'));
}

// "C:" followed by a separator or nothing: a drive's root.
bool BeginntMitLaufwerkswurzel(std::wstring_view weg) {
  return IstLaufwerk(weg) && (weg.size() == 2 || weg[2] == L'\\');
}

// The system's completion of a form that names no file of its own ("." for the
// working folder, "\" for its drive's root, "C:" for that drive's working folder),
// so that Win32's normalisation never sees one of the names it would change.
std::wstring VomSystem(const wchar_t* form) {
  std::wstring voll(MAX_PATH, L'\0');
  for (;;) {
    const DWORD laenge = GetFullPathNameW(form, static_cast<DWORD>(voll.size()), voll.data(), nullptr);
    if (laenge == 0) return {};
    if (laenge < voll.size()) {
      voll.resize(laenge);
      return voll;
    }
    voll.resize(laenge);
  }
}

std::wstring Normalisiert(std::wstring weg) {
  // No path names no file, not the working folder: the call it goes to fails.
  if (weg.empty()) return weg;
  for (wchar_t& c : weg)
    if (c == L'/') c = L'\\';
  if (weg.starts_with(kLangUnc)) {
    weg = L"\\\\" + weg.substr(kLangUnc.size());
  } else if (weg.starts_with(kLang) && BeginntMitLaufwerkswurzel(std::wstring_view(weg).substr(kLang.size()))) {
    weg.erase(0, kLang.size());
    if (weg.size() == 2) weg += L'\\';
  } else if (weg.starts_with(kLang) || weg.starts_with(kGeraet)) {
    return weg;
  }

  std::wstring wurzel;
  std::wstring_view rest;
  const std::wstring_view sicht = weg;
  if (sicht.starts_with(L"\\\\")) {
    // \\server\share is the root of a network path.
    const std::size_t server = sicht.find(L'\\', 2);
    const std::size_t freigabe = server == sicht.npos ? sicht.npos : sicht.find(L'\\', server + 1);
    wurzel = sicht.substr(0, freigabe);
    if (freigabe != sicht.npos) rest = sicht.substr(freigabe + 1);
  } else if (IstLaufwerk(sicht) && sicht.size() >= 3 && sicht[2] == L'\\') {
    wurzel = sicht.substr(0, 2);
    rest = sicht.substr(3);
  } else {
    const bool laufwerk = IstLaufwerk(sicht);
    const std::wstring basis = laufwerk ? VomSystem(weg.substr(0, 2).c_str())
                               : sicht.starts_with(L'\\') ? VomSystem(L"\\")
                                                          : VomSystem(L".");
    const std::wstring_view relativ = laufwerk ? sicht.substr(2) : sicht.starts_with(L'\\') ? sicht.substr(1) : sicht;
    // Only an absolute base goes on, so this ends after one more step.
    if (basis.starts_with(L"\\\\") || BeginntMitLaufwerkswurzel(basis))
      return Normalisiert(basis + L"\\" + std::wstring(relativ));
    return weg;
  }

  std::vector<std::wstring_view> namen;
  for (std::size_t anfang = 0; anfang <= rest.size();) {
    const std::size_t ende = std::min(rest.find(L'\\', anfang), rest.size());
    const std::wstring_view name = rest.substr(anfang, ende - anfang);
    anfang = ende + 1;
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      if (!namen.empty()) namen.pop_back();
      continue;
    }
    namen.push_back(name);
  }
  std::wstring voll = wurzel + L"\\";
  for (std::size_t i = 0; i < namen.size(); ++i) {
    if (i > 0) voll += L'\\';
    voll += namen[i];
  }
  return voll;
}

}  // namespace

std::wstring Voll(const std::filesystem::path& pfad) { return Normalisiert(pfad.native()); }

std::wstring Lang(const std::filesystem::path& pfad) {
  std::wstring voll = Voll(pfad);
  if (voll.starts_with(kLang) || voll.starts_with(kGeraet)) return voll;
  if (voll.starts_with(L"\\\\")) return std::wstring(kLangUnc) + voll.substr(2);
  if (BeginntMitLaufwerkswurzel(voll)) return std::wstring(kLang) + voll;
  return voll;
}

std::wstring Gewoehnlich(std::wstring_view pfad) {
  if (pfad.starts_with(kLangUnc)) return L"\\\\" + std::wstring(pfad.substr(kLangUnc.size()));
  if (pfad.starts_with(kLang) && BeginntMitLaufwerkswurzel(pfad.substr(kLang.size())))
    return std::wstring(pfad.substr(kLang.size()));
  return std::wstring(pfad);
}

std::filesystem::path AlsPfad(std::wstring_view utf16) { return std::filesystem::path(std::wstring(utf16)); }

Fehlerart ArtVonWindows(unsigned long code) noexcept {
  switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_INVALID_OWNER:
    case ERROR_CANT_ACCESS_FILE:
      return Fehlerart::Zugriff;
    case ERROR_OPERATION_ABORTED:
    case ERROR_CANCELLED:
      return Fehlerart::Abbruch;
    default:
      // ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_FILE_NOT_FOUND,
      // ERROR_PATH_NOT_FOUND, ERROR_ALREADY_EXISTS, ERROR_DISK_FULL, ...
      return Fehlerart::EinAusgabe;
  }
}

namespace {

std::string Beschreibung(unsigned long code) {
  wchar_t* text = nullptr;
  const DWORD laenge = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string ergebnis;
  if (laenge > 0 && text != nullptr) {
    std::wstring_view sicht(text, laenge);
    while (!sicht.empty() && (sicht.back() == L'\r' || sicht.back() == L'\n' || sicht.back() == L' '))
      sicht.remove_suffix(1);
    ergebnis = Schmal(sicht);
  }
  if (text != nullptr) LocalFree(text);
  if (ergebnis.empty()) ergebnis = "Windows-Fehler " + std::to_string(code);
  return ergebnis;
}

// The errno value whose German words a Windows code shares (0 for none).
int WieErrno(unsigned long code) noexcept {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_FILE_TOO_LARGE:
      return EFBIG;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    default:
      return 0;
  }
}

}  // namespace

std::string Ursachentext(unsigned long code) {
  std::string text = Beschreibung(code);
  if (const int wie = WieErrno(code); wie != 0) text = std::string(UrsacheDeutsch(wie)) + " (" + text + ")";
  return text;
}

void WirfWindowsfehler(unsigned long code, std::string_view was) {
  throw Fehler(ArtVonWindows(code), std::string(was) + ": " + Ursachentext(code));
}

void WirfLetztenFehler(std::string_view was) { WirfWindowsfehler(GetLastError(), was); }

}  // namespace velmar::windows
