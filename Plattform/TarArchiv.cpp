#include "Plattform/TarArchiv.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <new>
#include <string_view>
#include <vector>

#include "Plattform/Fehler.h"

namespace velmar {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t Puffergroesse = 64 * 1024;

struct ArchivFreigabe {
  void operator()(archive* a) const noexcept { archive_read_free(a); }
};

[[noreturn]] void WirfArchivfehler(archive* a) {
  const int nummer = archive_errno(a);
  if (nummer == ENOMEM) throw std::bad_alloc();
  const char* meldung = archive_error_string(a);
  // A failing read of the file is the disk's fault; everything else is the archive's.
  throw Fehler(nummer == EIO ? Fehlerart::EinAusgabe : Fehlerart::UngueltigeDaten,
               meldung != nullptr ? meldung : "Das Archiv ist beschädigt.");
}

std::string Text(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

TarArchiv::Art ArtVon(archive_entry* eintrag) {
  if (archive_entry_hardlink(eintrag) != nullptr) return TarArchiv::Art::Hartlink;
  switch (archive_entry_filetype(eintrag)) {
    case AE_IFDIR: return TarArchiv::Art::Ordner;
    case AE_IFREG: return TarArchiv::Art::Datei;
    case AE_IFLNK: return TarArchiv::Art::Link;
    default: return TarArchiv::Art::Anderes;
  }
}

}  // namespace

// The archive's bytes come through the open file: libarchive asks for the next
// piece and gets what one read gave. A failing read reaches libarchive as the
// input/output error it is (EIO, with the read's message).
struct TarArchiv::Zustand {
  const dateien::Deskriptor& datei;
  const fs::path& pfad;
  std::vector<char> puffer = std::vector<char>(Puffergroesse);
  std::unique_ptr<archive, ArchivFreigabe> a{archive_read_new()};
  bool erster = true;

  static la_ssize_t Lies(archive* a, void* selbst, const void** daten) {
    auto& zustand = *static_cast<Zustand*>(selbst);
    try {
      *daten = zustand.puffer.data();
      return static_cast<la_ssize_t>(zustand.datei.Lies(zustand.puffer.data(), zustand.puffer.size(), zustand.pfad));
    } catch (const std::exception& e) {
      archive_set_error(a, EIO, "%s", e.what());
      return -1;
    }
  }
};

TarArchiv::TarArchiv(const dateien::Deskriptor& datei, const fs::path& pfad)
    : zustand_(new Zustand{datei, pfad}) {
  archive* a = zustand_->a.get();
  if (a == nullptr) throw std::bad_alloc();
  datei.ZumAnfang(pfad);
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  if (archive_read_open(a, zustand_.get(), nullptr, &Zustand::Lies, nullptr) != ARCHIVE_OK) WirfArchivfehler(a);
}

TarArchiv::~TarArchiv() = default;

std::optional<TarArchiv::Eintrag> TarArchiv::Naechster() {
  archive* a = zustand_->a.get();
  archive_entry* eintrag = nullptr;
  const int ergebnis = archive_read_next_header(a, &eintrag);
  if (ergebnis == ARCHIVE_EOF) return std::nullopt;
  // A warning is about name conversion; the raw name is used all the same.
  if (ergebnis != ARCHIVE_OK && ergebnis != ARCHIVE_WARN) WirfArchivfehler(a);
  // Two bytes 1F 8B that libarchive's gzip reader did not take for gzip.
  if (zustand_->erster && archive_filter_code(a, 0) != ARCHIVE_FILTER_GZIP)
    throw Fehler(Fehlerart::UngueltigeDaten, "Weder zip noch tar.gz.");
  zustand_->erster = false;

  Eintrag gelesen;
  gelesen.name = Text(archive_entry_pathname(eintrag));
  gelesen.art = ArtVon(eintrag);
  gelesen.rechte = static_cast<std::uint32_t>(archive_entry_perm(eintrag));
  if (gelesen.art == Art::Hartlink) gelesen.ziel = Text(archive_entry_hardlink(eintrag));
  if (gelesen.art == Art::Link) gelesen.ziel = Text(archive_entry_symlink(eintrag));
  return gelesen;
}

std::size_t TarArchiv::Lies(char* daten, std::size_t groesse) {
  const la_ssize_t gelesen = archive_read_data(zustand_->a.get(), daten, groesse);
  if (gelesen < 0) WirfArchivfehler(zustand_->a.get());
  return static_cast<std::size_t>(gelesen);
}

}  // namespace velmar
