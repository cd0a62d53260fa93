/*
 * Wraps the Win32 registry calls in an object that owns one open key. Names and texts come in as
 * UTF-8, go to the system as UTF-16 and are turned back on reading. Keys are opened by Erstelle or
 * OeffneFallsDa, whose raw handle passes at once to a Schluessel, which closes it. Calls that
 * change the registry run through naht::RufeMitCode, while reads go straight to the system. The
 * registry functions return their error code themselves, so GetLastError plays no part. The label
 * anzeige_ serves the messages and also decides the access of subkeys.
 */
#include "Plattform/Registrierung.h"
#include "Plattform/Naht.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shlobj.h>

#include <utility>

#include "Plattform/Fehler.h"
#include "Plattform/Text.h"
#include "Plattform/Windowshilfe.h"

namespace velmar::registrierung {

namespace {

// The units are copied one by one, which fits because wchar_t has 16 bits on Windows. A character
// outside the basic plane stays a surrogate pair of two units.
std::wstring Breit(std::string_view utf8) {
  const std::u16string einheiten = text::ZuUtf16(utf8);
  return std::wstring(einheiten.begin(), einheiten.end());
}

// The length counts UTF-16 units, not bytes, and the text needs no terminating zero.
std::string Schmal(const wchar_t* text, std::size_t laenge) {
  return text::AusUtf16(std::u16string(text, text + laenge));
}

HKEY Griff(void* griff) { return static_cast<HKEY>(griff); }

[[noreturn]] void Wirf(LONG fehler, std::string_view was, std::string_view ort) {
  // Only a denied access gets its own kind, so callers can tell missing rights from every other
  // refusal.
  const Fehlerart art = fehler == ERROR_ACCESS_DENIED ? Fehlerart::Zugriff : Fehlerart::EinAusgabe;
  // The cause in the words every other error of the platform uses.
  throw Fehler(art, std::string(was) + " von „" + std::string(ort) + "“: " +
                        windows::Ursachentext(static_cast<unsigned long>(fehler)));
}

// Joins key paths and also value names for messages. With an empty lower part, as for a default
// value, the result ends in a backslash.
std::string Verbunden(std::string_view oben, std::string_view unten) {
  return std::string(oben) + "\\" + std::string(unten);
}

constexpr REGSAM Lesen = KEY_READ;
constexpr REGSAM LesenSchreiben = KEY_READ | KEY_WRITE;

// Opens the key if it exists already, and the caller does not learn which of the two happened. The
// result is never null, because each failure throws.
HKEY Erstelle(HKEY wurzel, std::string_view pfad, const std::string& anzeige) {
  HKEY h = nullptr;
  const LONG r = naht::RufeMitCode("Anlegen", anzeige, [&] {
    return ::RegCreateKeyExW(wurzel, Breit(pfad).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, LesenSchreiben, nullptr,
                             &h, nullptr);
  });
  if (r != ERROR_SUCCESS) Wirf(r, "Anlegen", anzeige);
  return h;
}

// Nothing when the key is missing.
HKEY OeffneFallsDa(HKEY wurzel, std::string_view pfad, REGSAM zugriff, const std::string& anzeige) {
  HKEY h = nullptr;
  const LONG r = ::RegOpenKeyExW(wurzel, Breit(pfad).c_str(), 0, zugriff, &h);
  // Null means missing and nothing else. A key that exists but refuses the access throws below, so
  // it is not mistaken for an absent one.
  if (r == ERROR_FILE_NOT_FOUND) return nullptr;
  if (r != ERROR_SUCCESS) Wirf(r, "Öffnen", anzeige);
  return h;
}

}  // namespace

Schluessel Schluessel::Benutzer(std::string_view pfad) {
  std::string anzeige = Verbunden("HKCU", pfad);
  HKEY h = Erstelle(HKEY_CURRENT_USER, pfad, anzeige);
  return Schluessel(h, std::move(anzeige));
}

std::optional<Schluessel> Schluessel::BenutzerFallsDa(std::string_view pfad) {
  std::string anzeige = Verbunden("HKCU", pfad);
  HKEY h = OeffneFallsDa(HKEY_CURRENT_USER, pfad, LesenSchreiben, anzeige);
  if (h == nullptr) return std::nullopt;
  return Schluessel(h, std::move(anzeige));
}

std::optional<Schluessel> Schluessel::MaschineFallsDa(std::string_view pfad) {
  std::string anzeige = Verbunden("HKLM", pfad);
  // Only reading is requested, as ordinary users may not write here. Setting a value through this
  // key therefore fails with Fehlerart::Zugriff.
  HKEY h = OeffneFallsDa(HKEY_LOCAL_MACHINE, pfad, Lesen, anzeige);
  if (h == nullptr) return std::nullopt;
  return Schluessel(h, std::move(anzeige));
}

void Schluessel::LoescheBenutzerBaum(std::string_view pfad) {
  // An empty path would empty the user's whole root.
  if (pfad.empty()) WirfArgument("pfad");
  const LONG r = naht::RufeMitCode("Entfernen", pfad, [&] { return ::RegDeleteTreeW(HKEY_CURRENT_USER, Breit(pfad).c_str()); });
  if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) Wirf(r, "Löschen", Verbunden("HKCU", pfad));
}

void Schluessel::ZuordnungenGeaendert() noexcept {
  // Without flags the call returns once the shell has taken the notice in.
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

// The source keeps a null handle, so its destructor closes nothing and the key has one owner.
Schluessel::Schluessel(Schluessel&& anderer) noexcept
    : griff_(std::exchange(anderer.griff_, nullptr)), anzeige_(std::move(anderer.anzeige_)) {}

Schluessel& Schluessel::operator=(Schluessel&& anderer) noexcept {
  // Without this check a self-move would close the key and then keep the closed handle, to be
  // closed again by the destructor.
  if (this != &anderer) {
    if (griff_ != nullptr) ::RegCloseKey(Griff(griff_));
    griff_ = std::exchange(anderer.griff_, nullptr);
    anzeige_ = std::move(anderer.anzeige_);
  }
  return *this;
}

Schluessel::~Schluessel() {
  if (griff_ != nullptr) ::RegCloseKey(Griff(griff_));
}

Schluessel Schluessel::Unter(std::string_view pfad) const {
  std::string anzeige = Verbunden(anzeige_, pfad);
  HKEY h = Erstelle(Griff(griff_), pfad, anzeige);
  return Schluessel(h, std::move(anzeige));
}

std::optional<Schluessel> Schluessel::UnterFallsDa(std::string_view pfad) const {
  std::string anzeige = Verbunden(anzeige_, pfad);
  // The same access as this key: a read-only machine key gives read-only subkeys.
  const bool schreibbar = !anzeige_.starts_with("HKLM");
  // The label's beginning tells the root. Each subkey's label extends its parent's, so
  // "HKLM\Software" passes read-only access on to all levels below; changing the label format
  // would break this.
  HKEY h = OeffneFallsDa(Griff(griff_), pfad, schreibbar ? LesenSchreiben : Lesen, anzeige);
  if (h == nullptr) return std::nullopt;
  return Schluessel(h, std::move(anzeige));
}

std::optional<Werttyp> Schluessel::Typ(std::string_view name) const {
  DWORD typ = 0;
  // Without a data buffer only the type is fetched, so the value's size does not matter.
  const LONG r = ::RegQueryValueExW(Griff(griff_), Breit(name).c_str(), nullptr, &typ, nullptr, nullptr);
  if (r == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (r != ERROR_SUCCESS) Wirf(r, "Lesen", Verbunden(anzeige_, name));
  switch (typ) {
    case REG_SZ: return Werttyp::Text;
    case REG_DWORD: return Werttyp::Zahl;
    case REG_NONE: return Werttyp::Leer;
    // REG_EXPAND_SZ lands here too, although Text() reads it; a caller that asks for Werttyp::Text
    // first will pass over such values.
    default: return Werttyp::Anderer;
  }
}

std::optional<std::string> Schluessel::Text(std::string_view name) const {
  const std::wstring breit = Breit(name);
  // The value may change between asking for its size and reading it: read until it fits.
  std::wstring puffer(64, L'\0');
  for (;;) {
    DWORD typ = 0;
    // Set anew on each round, because the call overwrites it with the size of the value.
    DWORD bytes = static_cast<DWORD>(puffer.size() * sizeof(wchar_t));
    const LONG r = ::RegQueryValueExW(Griff(griff_), breit.c_str(), nullptr, &typ,
                                      reinterpret_cast<BYTE*>(puffer.data()), &bytes);
    if (r == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (r == ERROR_MORE_DATA) {
      // A text of 100 units with its zero takes 202 bytes: the first try with 128 bytes fails, the
      // buffer grows to 202 / 2 + 1 = 102 units, and the second try fits. The extra unit covers an
      // odd byte count.
      puffer.resize(bytes / sizeof(wchar_t) + 1);
      continue;
    }
    if (r != ERROR_SUCCESS) Wirf(r, "Lesen", Verbunden(anzeige_, name));
    if (typ != REG_SZ && typ != REG_EXPAND_SZ) return std::nullopt;
    std::size_t laenge = bytes / sizeof(wchar_t);
    // Stored with or without its terminating zero.
    while (laenge > 0 && puffer[laenge - 1] == L'\0') --laenge;
    return Schmal(puffer.data(), laenge);
  }
}

std::optional<std::uint32_t> Schluessel::Zahl(std::string_view name) const {
  DWORD typ = 0, zahl = 0, bytes = sizeof(zahl);
  const LONG r =
      ::RegQueryValueExW(Griff(griff_), Breit(name).c_str(), nullptr, &typ, reinterpret_cast<BYTE*>(&zahl), &bytes);
  // Data longer than four bytes cannot be a 32-bit number, so it counts as another type, not as a
  // failure.
  if (r == ERROR_FILE_NOT_FOUND || r == ERROR_MORE_DATA) return std::nullopt;
  if (r != ERROR_SUCCESS) Wirf(r, "Lesen", Verbunden(anzeige_, name));
  // Both checks are needed. The text "1" with its zero also fills exactly four bytes and is caught
  // by its type alone, while a REG_DWORD stored with fewer bytes would fill only part of the
  // number.
  if (typ != REG_DWORD || bytes != sizeof(zahl)) return std::nullopt;
  return zahl;
}

void Schluessel::SetzeText(std::string_view name, std::string_view text) const {
  const std::wstring wert = Breit(text);
  // The size is given in bytes and includes the terminating zero: "abc" is written as (3 + 1) * 2
  // = 8 bytes.
  const LONG r = naht::RufeMitCode("Schreiben", anzeige_, [&] {
    return ::RegSetValueExW(Griff(griff_), Breit(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wert.c_str()),
                            static_cast<DWORD>((wert.size() + 1) * sizeof(wchar_t)));
  });
  if (r != ERROR_SUCCESS) Wirf(r, "Schreiben", Verbunden(anzeige_, name));
}

void Schluessel::SetzeZahl(std::string_view name, std::uint32_t zahl) const {
  const DWORD wert = zahl;
  const LONG r = naht::RufeMitCode("Schreiben", anzeige_, [&] {
    return ::RegSetValueExW(Griff(griff_), Breit(name).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wert),
                            sizeof(wert));
  });
  if (r != ERROR_SUCCESS) Wirf(r, "Schreiben", Verbunden(anzeige_, name));
}

void Schluessel::SetzeLeer(std::string_view name) const {
  const LONG r = naht::RufeMitCode(
      "Schreiben", anzeige_, [&] { return ::RegSetValueExW(Griff(griff_), Breit(name).c_str(), 0, REG_NONE, nullptr, 0); });
  if (r != ERROR_SUCCESS) Wirf(r, "Schreiben", Verbunden(anzeige_, name));
}

void Schluessel::LoescheWert(std::string_view name) const {
  const LONG r =
      naht::RufeMitCode("Entfernen", anzeige_, [&] { return ::RegDeleteValueW(Griff(griff_), Breit(name).c_str()); });
  // A missing value counts as deleted, so the call can be repeated.
  if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) Wirf(r, "Löschen", Verbunden(anzeige_, name));
}

std::vector<std::string> Schluessel::Unterschluessel() const {
  std::vector<std::string> namen;
  // Key names have at most 255 characters.
  wchar_t name[256];
  for (DWORD i = 0;; ++i) {
    // On entry the room with the zero, on return the length without it. If it were not reset, a
    // name of three characters would leave room for only three in the next round.
    DWORD laenge = 256;
    const LONG r = ::RegEnumKeyExW(Griff(griff_), i, name, &laenge, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) return namen;
    if (r != ERROR_SUCCESS) Wirf(r, "Aufzählen", anzeige_);
    namen.push_back(Schmal(name, laenge));
  }
}

std::vector<std::string> Schluessel::Wertnamen() const {
  // The names are gathered before anything is returned, so a caller can delete values while
  // walking the list without shifting the index used here.
  std::vector<std::string> namen;
  // Value names have at most 16,383 characters.
  std::wstring name(16384, L'\0');
  for (DWORD i = 0;; ++i) {
    DWORD laenge = static_cast<DWORD>(name.size());
    // Type and data are not requested, so a large value cannot make the listing fail for lack of
    // room.
    const LONG r = ::RegEnumValueW(Griff(griff_), i, name.data(), &laenge, nullptr, nullptr, nullptr, nullptr);
    if (r == ERROR_NO_MORE_ITEMS) return namen;
    if (r != ERROR_SUCCESS) Wirf(r, "Aufzählen", anzeige_);
    namen.push_back(Schmal(name.data(), laenge));
  }
}

}  // namespace velmar::registrierung
