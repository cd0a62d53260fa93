#include "Plattform/Windowshilfe.h"

#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <io.h>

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

std::wstring Lang(const std::filesystem::path& pfad) {
  std::wstring weg = pfad.native();
  for (wchar_t& c : weg)
    if (c == L'/') c = L'\\';
  if (weg.starts_with(L"\\\\?\\") || weg.starts_with(L"\\\\.\\")) return weg;
  // GetFullPathNameW resolves relative paths and "." and ".." as the system does.
  std::wstring voll(std::max<std::size_t>(weg.size() + 64, MAX_PATH), L'\0');
  for (;;) {
    const DWORD laenge = GetFullPathNameW(weg.c_str(), static_cast<DWORD>(voll.size()), voll.data(), nullptr);
    if (laenge == 0) return weg;
    if (laenge < voll.size()) {
      voll.resize(laenge);
      break;
    }
    voll.resize(laenge);
  }
  if (voll.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + voll.substr(2);
  return L"\\\\?\\" + voll;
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
