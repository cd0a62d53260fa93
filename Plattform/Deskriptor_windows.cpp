#include "Plattform/Deskriptor.h"
#include "Plattform/Naht.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <system_error>

#include "Plattform/Fehler.h"
#include "Plattform/Lesewache.h"
#include "Plattform/Griffzugang.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"
#include "Plattform/Windowshilfe.h"

namespace velmar::dateien {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t Stueck = 1024 * 1024;

HANDLE Handle(const Deskriptor& d) noexcept { return reinterpret_cast<HANDLE>(Griffzugang::Griff(d)); }
Deskriptor AusHandle(HANDLE h) noexcept {
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null; mapping it here lets callers
  // test Offen() alone.
  return Griffzugang::Von(h == INVALID_HANDLE_VALUE ? Griffzugang::Ungueltig : reinterpret_cast<std::intptr_t>(h));
}

[[noreturn]] void WirfLetzten(std::string_view was) {
  // The system category makes ArtVon translate the number as a Windows error rather than as an
  // errno value.
  WirfSystemfehler(std::error_code(static_cast<int>(::GetLastError()), std::system_category()), was);
}

void PruefeAbbruch(const std::stop_token& abbruch) {
  if (abbruch.stop_requested()) WirfAbbruch();
}

// Block cloning (ReFS, Dev Drive): the target shares the source's clusters until
// either is written. Older headers lack the names.
constexpr DWORD DoppleAusmasse = CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 209, METHOD_BUFFERED, FILE_WRITE_DATA);
constexpr DWORD BlockzaehlungMoeglich = 0x08000000;  // FILE_SUPPORTS_BLOCK_REFCOUNTING
struct Ausmasse {
  HANDLE quelle;
  LARGE_INTEGER quellstelle;
  LARGE_INTEGER zielstelle;
  LARGE_INTEGER laenge;
};

// Clones the whole clusters of the source into the empty target and leaves the
// target's position at their end, for the rest to be copied; false, with nothing
// cloned, where the volume cannot.
bool KloneCluster(const Deskriptor& von, const Deskriptor& ziel, std::uint64_t groesse, std::uint64_t& geklont) {
  geklont = 0;
  DWORD merkmale = 0;
  if (!::GetVolumeInformationByHandleW(Handle(von), nullptr, 0, nullptr, nullptr, &merkmale, nullptr, 0) ||
      !(merkmale & BlockzaehlungMoeglich))
    return false;
  // A sparse source would need a sparse target.
  BY_HANDLE_FILE_INFORMATION angaben{};
  if (!::GetFileInformationByHandle(Handle(von), &angaben) || (angaben.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE))
    return false;
  // Clusters are at most 64 KiB; a cloned range must begin and end on one.
  const std::uint64_t cluster = 64 * 1024;
  const std::uint64_t ganze = groesse - groesse % cluster;
  if (ganze == 0) return false;
  FILE_END_OF_FILE_INFO ende{};
  ende.EndOfFile.QuadPart = static_cast<LONGLONG>(groesse);
  // ungezählt: as the clone on Linux, a failure here leaves the empty target to the
  // counted copy after it.
  const auto setzeEnde = [&] {
    return ::SetFileInformationByHandle(Handle(ziel), FileEndOfFileInfo, &ende, sizeof ende);
  };
  if (!setzeEnde()) return false;
  Ausmasse a{Handle(von), {}, {}, {}};
  a.laenge.QuadPart = static_cast<LONGLONG>(ganze);
  DWORD zurueck = 0;
  if (!::DeviceIoControl(Handle(ziel), DoppleAusmasse, &a, sizeof a, nullptr, 0, &zurueck, nullptr)) {
    ende.EndOfFile.QuadPart = 0;
    setzeEnde();
    return false;
  }
  LARGE_INTEGER stelle{};
  stelle.QuadPart = static_cast<LONGLONG>(ganze);
  if (!::SetFilePointerEx(Handle(von), stelle, nullptr, FILE_BEGIN) ||
      !::SetFilePointerEx(Handle(ziel), stelle, nullptr, FILE_BEGIN))
    return false;
  geklont = ganze;
  return true;
}

// `quelle` names the source in messages. With `mitleser` the target is opened for
// reading too: what was cloned is read back from it and handed over first, then each
// piece written through the buffer as it has been written. The number of bytes copied.
std::uint64_t Kopiere(const Deskriptor& von, const fs::path& quelle, const fs::path& nach,
                      const std::stop_token& abbruch, const Mitleser* mitleser = nullptr) {
  // A clone is made in one step, which no cancellation interrupts.
  PruefeAbbruch(abbruch);
  LARGE_INTEGER anfang{};
  if (!::SetFilePointerEx(Handle(von), anfang, nullptr, FILE_BEGIN)) WirfLetzten(Bei("Lesen", quelle));
  // A link or junction at the target is refused, never written through.
  const DWORD art = ::GetFileAttributesW(windows::Lang(nach).c_str());
  if (art != INVALID_FILE_ATTRIBUTES && (art & FILE_ATTRIBUTE_REPARSE_POINT))
    throw Fehler(Fehlerart::EinAusgabe, Bei("Öffnen", nach) + ": eine Verknüpfung");
  // Windows would say "access denied" for a folder in the way (EISDIR on POSIX).
  if (art != INVALID_FILE_ATTRIBUTES && (art & FILE_ATTRIBUTE_DIRECTORY))
    throw Fehler(Fehlerart::EinAusgabe, Bei("Öffnen", nach) + ": ein Ordner");
  const DWORD zugriff = mitleser ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
  Deskriptor ziel = AusHandle(naht::Rufe("Anlegen", nach, INVALID_HANDLE_VALUE, [&] {
    return ::CreateFileW(windows::Lang(nach).c_str(), zugriff, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }));
  if (!ziel.Offen()) WirfLetzten(Bei("Öffnen", nach));
  const std::uint64_t gesamt = von.Groesse(quelle);
  std::uint64_t geklont = 0;
  if (!KloneCluster(von, ziel, gesamt, geklont)) {
    if (!::SetFilePointerEx(Handle(von), anfang, nullptr, FILE_BEGIN) ||
        !::SetFilePointerEx(Handle(ziel), anfang, nullptr, FILE_BEGIN))
      WirfLetzten(Bei("Lesen", quelle));
  }
  const auto groesse = static_cast<std::size_t>(std::clamp<std::uint64_t>(gesamt - geklont + 1, 4096, Stueck));
  const bool zuruecklesen = mitleser != nullptr && geklont > 0;
  const auto puffer = std::make_unique_for_overwrite<char[]>(zuruecklesen ? Stueck : groesse);
  std::uint64_t kopiert = 0;
  if (zuruecklesen) {
    // Reads at an offset move the position of a synchronous handle: it is set back after.
    for (std::size_t gelesen = 0; kopiert < geklont; kopiert += gelesen) {
      PruefeAbbruch(abbruch);
      gelesen = ziel.LiesAn(puffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(geklont - kopiert, Stueck)),
                            kopiert, nach);
      if (gelesen == 0) break;
      (*mitleser)(puffer.get(), gelesen);
    }
    ziel.ZuStelle(geklont, nach);
  } else {
    kopiert = geklont;
  }
  const std::string anzeige = text::Zitat(dateien::Utf8(nach));
  for (;;) {
    PruefeAbbruch(abbruch);
    const std::size_t gelesen = von.Lies(puffer.get(), groesse, quelle);
    if (gelesen == 0) break;
    ziel.Schreibe(puffer.get(), gelesen, anzeige);
    if (mitleser) (*mitleser)(puffer.get(), gelesen);
    kopiert += gelesen;
  }
  ziel.Schliesse(nach);
  return kopiert;
}

}  // namespace

Deskriptor& Deskriptor::operator=(Deskriptor&& anderer) noexcept {
  if (this != &anderer) {
    if (Offen()) ::CloseHandle(Handle(*this));
    griff_ = Griffzugang::Freigeben(anderer);
    wache_ = std::move(anderer.wache_);
  }
  return *this;
}

Deskriptor::~Deskriptor() {
  if (Offen()) ::CloseHandle(Handle(*this));
}

std::size_t Deskriptor::Lies(void* ziel, std::size_t anzahl, const fs::path& datei) const {
  if (wache_) return wache_->Lies(ziel, anzahl, datei);
  DWORD gelesen = 0;
  const auto stueck = static_cast<DWORD>(std::min<std::size_t>(anzahl, 1u << 30));
  if (!::ReadFile(Handle(*this), ziel, stueck, &gelesen, nullptr)) {
    if (::GetLastError() == ERROR_HANDLE_EOF || ::GetLastError() == ERROR_BROKEN_PIPE) return 0;
    WirfLetzten(Bei("Lesen", datei));
  }
  return gelesen;
}

std::size_t Deskriptor::LiesAn(std::uint64_t stelle, void* ziel, std::size_t anzahl, const fs::path& datei) const {
  if (wache_) return wache_->LiesAn(stelle, ziel, anzahl, datei);
  // On a handle opened for synchronous reads the offset comes with the call; the
  // system serialises such calls on one file, each at its own offset.
  OVERLAPPED an{};
  an.Offset = static_cast<DWORD>(stelle);
  an.OffsetHigh = static_cast<DWORD>(stelle >> 32);
  DWORD gelesen = 0;
  const auto stueck = static_cast<DWORD>(std::min<std::size_t>(anzahl, 1u << 30));
  if (!::ReadFile(Handle(*this), ziel, stueck, &gelesen, &an)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    WirfLetzten(Bei("Lesen", datei));
  }
  return gelesen;
}

void Deskriptor::Schreibe(const char* daten, std::size_t anzahl, std::string_view anzeige) const {
  while (anzahl > 0) {
    DWORD geschrieben = 0;
    const auto stueck = static_cast<DWORD>(std::min<std::size_t>(anzahl, 1u << 30));
    if (!naht::Rufe("Schreiben", anzeige, FALSE,
                    [&] { return ::WriteFile(Handle(*this), daten, stueck, &geschrieben, nullptr); }))
      WirfLetzten("Schreiben von " + std::string(anzeige));
    if (geschrieben == 0) throw Fehler(Fehlerart::EinAusgabe, "Schreiben von " + std::string(anzeige));
    daten += geschrieben;
    anzahl -= geschrieben;
  }
}

namespace {

// A read or write of a synchronous handle at that place.
OVERLAPPED An(std::uint64_t stelle) {
  OVERLAPPED ort{};
  ort.Offset = static_cast<DWORD>(stelle);
  ort.OffsetHigh = static_cast<DWORD>(stelle >> 32);
  return ort;
}

}  // namespace

std::size_t Deskriptor::LiesAn(void* ziel, std::size_t anzahl, std::uint64_t stelle, const fs::path& datei) const {
  if (wache_) return wache_->LiesAn(stelle, ziel, anzahl, datei);
  OVERLAPPED ort = An(stelle);
  DWORD gelesen = 0;
  const auto stueck = static_cast<DWORD>(std::min<std::size_t>(anzahl, 1u << 30));
  if (!::ReadFile(Handle(*this), ziel, stueck, &gelesen, &ort)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    WirfLetzten(Bei("Lesen", datei));
  }
  return gelesen;
}

void Deskriptor::SchreibeAn(const char* daten, std::size_t anzahl, std::uint64_t stelle,
                            std::string_view anzeige) const {
  while (anzahl > 0) {
    OVERLAPPED ort = An(stelle);
    DWORD geschrieben = 0;
    const auto stueck = static_cast<DWORD>(std::min<std::size_t>(anzahl, 1u << 30));
    if (!naht::Rufe("Schreiben", anzeige, FALSE,
                    [&] { return ::WriteFile(Handle(*this), daten, stueck, &geschrieben, &ort); }))
      WirfLetzten("Schreiben von " + std::string(anzeige));
    if (geschrieben == 0) throw Fehler(Fehlerart::EinAusgabe, "Schreiben von " + std::string(anzeige));
    daten += geschrieben;
    anzahl -= geschrieben;
    stelle += geschrieben;
  }
}

void Deskriptor::ZumAnfang(const fs::path& datei) const {
  LARGE_INTEGER anfang{};
  if (!::SetFilePointerEx(Handle(*this), anfang, nullptr, FILE_BEGIN)) WirfLetzten(Bei("Lesen", datei));
}

void Deskriptor::ZuStelle(std::uint64_t stelle, const fs::path& datei) const {
  LARGE_INTEGER ort{};
  ort.QuadPart = static_cast<LONGLONG>(stelle);
  if (stelle > static_cast<std::uint64_t>(INT64_MAX) || !::SetFilePointerEx(Handle(*this), ort, nullptr, FILE_BEGIN))
    WirfLetzten(Bei("Lesen", datei));
}

std::uint64_t Deskriptor::Groesse(const fs::path& datei) const {
  LARGE_INTEGER groesse{};
  if (!::GetFileSizeEx(Handle(*this), &groesse)) WirfLetzten(Bei("Lesen", datei));
  return groesse.QuadPart > 0 ? static_cast<std::uint64_t>(groesse.QuadPart) : 0;
}

std::int64_t Deskriptor::Aenderungszeit(const fs::path& datei) const {
  FILETIME geaendert{};
  if (!::GetFileTime(Handle(*this), nullptr, nullptr, &geaendert)) WirfLetzten(Bei("Lesen", datei));
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(geaendert.dwHighDateTime) << 32) |
                                   geaendert.dwLowDateTime);
}

void Deskriptor::Schliesse(const fs::path& datei) {
  // Ownership is given up before the result is known, so the destructor does not close the handle
  // again even when this throws. A second call does nothing.
  if (Offen() && !::CloseHandle(reinterpret_cast<HANDLE>(Griffzugang::Freigeben(*this))))
    WirfLetzten(Bei("Schliessen", datei));
}

Deskriptor OeffneZumLesen(const fs::path& datei) {
  const DWORD art = ::GetFileAttributesW(windows::Lang(datei).c_str());
  if (art != INVALID_FILE_ATTRIBUTES && (art & FILE_ATTRIBUTE_DIRECTORY))
    throw Fehler(Fehlerart::EinAusgabe, Bei("Öffnen", datei) + ": ein Ordner");
  // Others may go on reading, and renaming or deleting it (the store replaces files
  // that are being read); handles are never inherited by programs started later.
  Deskriptor d = AusHandle(::CreateFileW(windows::Lang(datei).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!d.Offen()) WirfLetzten(Bei("Öffnen", datei));
  // A pipe, console or device is no regular file, and reading one could wait.
  if (::GetFileType(Handle(d)) != FILE_TYPE_DISK)
    throw Fehler(Fehlerart::EinAusgabe, Bei("Öffnen", datei) + ": keine gewöhnliche Datei");
  return d;
}

void KopiereUeber(const Deskriptor& von, const fs::path& nach, std::stop_token abbruch) {
  // No path of the source is known here, so read errors name the target instead.
  Kopiere(von, nach, nach, abbruch);
}

void KopiereUeber(const fs::path& von, const fs::path& nach, std::stop_token abbruch) {
  Kopiere(OeffneZumLesen(von), von, nach, abbruch);
}

std::uint64_t KopiereMitlesend(const Deskriptor& von, const fs::path& quelle, const fs::path& nach,
                               const Mitleser& mitleser, std::stop_token abbruch) {
  if (!mitleser) WirfArgument("mitleser");
  return Kopiere(von, quelle, nach, abbruch, &mitleser);
}

std::uint64_t intern::KopiereBereichImKern(const Deskriptor&, std::uint64_t, const Deskriptor&, std::uint64_t,
                                           std::uint64_t, std::string_view, const std::stop_token&) {
  return 0;
}

}  // namespace velmar::dateien
