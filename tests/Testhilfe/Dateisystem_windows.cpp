#include "Testhilfe/Dateisystem.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <stdexcept>

#include "Plattform/Pfadtext.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* KeineFifos = "Windows kennt keine FIFOs im Dateisystem";

// As the C runtime's stat: a program by its extension.
bool Ausfuehrbar(const fs::path& pfad) {
  std::wstring endung = pfad.extension().wstring();
  std::transform(endung.begin(), endung.end(), endung.begin(), [](wchar_t c) { return std::towlower(c); });
  constexpr std::array<const wchar_t*, 4> programme = {L".exe", L".com", L".bat", L".cmd"};
  return std::find(programme.begin(), programme.end(), endung) != programme.end();
}

}  // namespace

void ErstelleFifo(const fs::path& pfad) { throw std::runtime_error(std::string(KeineFifos) + ": " + dateien::Utf8(pfad)); }

std::optional<std::string> FifosFehlen() { return KeineFifos; }

// Tried once, in a folder of its own: a link that the system says it made, and
// that is there as a link.
std::optional<std::string> LinksFehlen() {
  static const std::optional<std::string> grund = []() -> std::optional<std::string> {
    const TempOrdner ordner;
    std::error_code fehler;
    fs::create_directory(ordner / "ziel", fehler);
    fs::create_directory_symlink(ordner / "ziel", ordner / "link", fehler);
    if (fehler) return "Dieses System legt keine symbolischen Links an (" + fehler.message() + ")";
    if (!fs::is_symlink(fs::symlink_status(ordner / "link", fehler)))
      return "Dieses System legt keine symbolischen Links an (Wine 8)";
    return std::nullopt;
  }();
  return grund;
}

std::uint32_t UmaskJetzt() { return 0; }

int MitGesperrterDatei(const fs::path& datei, const std::function<int()>& probe) {
  // Read and write sharing, no delete sharing: the file cannot be renamed over.
  const HANDLE h = CreateFileW(datei.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  const int ergebnis = probe() & 0x7f;
  CloseHandle(h);
  return ergebnis;
}

Umask::Umask(std::uint32_t) : vorher_(0) {}
Umask::~Umask() = default;

std::optional<Dateiangaben> Angaben(const fs::path& pfad) {
  // The entry itself: a link is opened as the link, a folder as a folder.
  const HANDLE h = CreateFileW(pfad.wstring().c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_ATTRIBUTE_TAG_INFO marke{};
  const bool gelesen = GetFileInformationByHandle(h, &info) != 0;
  const bool markiert = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &marke, sizeof marke) != 0;
  CloseHandle(h);
  if (!gelesen) return std::nullopt;

  const bool ordner = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && markiert &&
                    marke.ReparseTag == IO_REPARSE_TAG_SYMLINK;
  std::uint32_t modus = link ? ArtLink : ordner ? ArtOrdner : ArtDatei;
  modus |= 0444;
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) modus |= 0222;
  if (ordner || Ausfuehrbar(pfad)) modus |= 0111;
  return Dateiangaben{modus,
                      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                      info.nNumberOfLinks};
}

namespace {

struct Kennung {
  DWORD volume, hoch, tief;
  bool operator==(const Kennung&) const = default;
};

std::optional<Kennung> KennungVon(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
  return Kennung{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace

// Windows lists a process's handles only through undocumented calls; the handle
// table is walked instead: handle values are multiples of four, given out from
// the lowest free one, so a test process's handles lie far below the bound. A
// handle is on the file when it names the same file (volume and file index).
std::optional<int> OffeneDeskriptorenAuf(const fs::path& datei, bool& alleSchliessenBeimExec) {
  alleSchliessenBeimExec = true;
  const HANDLE selbst = CreateFileW(datei.wstring().c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (selbst == INVALID_HANDLE_VALUE) return 0;
  const std::optional<Kennung> gesucht = KennungVon(selbst);
  int anzahl = 0;
  for (std::uintptr_t wert = 4; wert < (1u << 14); wert += 4) {
    const HANDLE h = reinterpret_cast<HANDLE>(wert);
    DWORD schalter = 0;
    if (h == selbst || !GetHandleInformation(h, &schalter) || GetFileType(h) != FILE_TYPE_DISK) continue;
    if (!gesucht || KennungVon(h) != gesucht) continue;
    ++anzahl;
    if (schalter & HANDLE_FLAG_INHERIT) alleSchliessenBeimExec = false;
  }
  CloseHandle(selbst);
  return anzahl;
}

}  // namespace velmar::test
