#include "Plattform/Deskriptor.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#endif

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include "Plattform/Fehler.h"
#include "Plattform/Lesewache.h"
#include "Plattform/Griffzugang_posix.h"
#include "Plattform/Naht.h"
#include "Plattform/Text.h"

namespace velmar::dateien {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void WirfBei(std::string_view taetigkeit, const fs::path& pfad) {
  velmar::WirfBei(errno, taetigkeit, pfad);
}

// Large enough that system calls cost nothing beside the copying, small enough to
// stay out of the memory budget; cancellation is looked at between two pieces.
constexpr std::size_t Stueck = 1024 * 1024;

void PruefeAbbruch(const std::stop_token& abbruch) {
  if (abbruch.stop_requested()) WirfAbbruch();
}

// A buffer for reading the open file: one piece, or less for a small file (versions hold
// thousands of those, and clearing a whole piece for each would cost more than reading).
struct Puffer {
  explicit Puffer(std::uint64_t dateigroesse)
      : groesse(static_cast<std::size_t>(std::clamp<std::uint64_t>(dateigroesse + 1, 4096, Stueck))),
        daten(std::make_unique_for_overwrite<char[]>(groesse)) {}
  std::size_t groesse = 0;
  std::unique_ptr<char[]> daten;
};

[[noreturn]] void WirfKopieren(int fehler, const fs::path& nach) {
  WirfSystemfehler(fehler, "Kopieren nach " + text::Zitat(nach.string()));
}

// A clone of the whole file sharing its blocks (btrfs, XFS, bcachefs); false where
// the file system cannot, with nothing written.
bool Klone(const Deskriptor& ein, const Deskriptor& aus) {
#if defined(__linux__) && defined(FICLONE)
  // ungezählt: a clone that fails leaves the empty target to the copy after it, which
  // is counted; a fault made here would only be mended by that copy.
  return ::ioctl(Nummer(aus), FICLONE, Nummer(ein)) == 0;
#else
  (void)ein, (void)aus;
  return false;
#endif
}

// The kernel copies without the bytes passing through this process (and may share
// blocks on file systems that can); false when it cannot copy between these files at
// all, before anything was written.
bool KopiereImKern(const Deskriptor& ein, const Deskriptor& aus, const fs::path& nach, const std::stop_token& abbruch) {
#if defined(__linux__)
  bool begonnen = false;
  for (;;) {
    PruefeAbbruch(abbruch);
    const ssize_t kopiert = naht::Rufe("Schreiben", nach, ssize_t{-1}, [&] {
      return ::copy_file_range(Nummer(ein), nullptr, Nummer(aus), nullptr, 8 * Stueck, 0);
    });
    if (kopiert == 0) return true;
    if (kopiert > 0) {
      begonnen = true;
      continue;
    }
    if (errno == EINTR) continue;
    const bool nichtMoeglich = errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP;
    if (!begonnen && nichtMoeglich) return false;
    WirfKopieren(errno, nach);
  }
#else
  (void)ein, (void)aus, (void)nach, (void)abbruch;
  return false;
#endif
}

// Reads the source from its current position to its end and writes each piece into
// the target; `mitleser` sees each piece as it was written.
void KopiereDurchPuffer(const Deskriptor& ein, std::uint64_t groesse, const Deskriptor& aus, const fs::path& von,
                        const fs::path& nach, const std::stop_token& abbruch, const Mitleser* mitleser = nullptr) {
  const Puffer puffer(groesse);
  const std::string ziel = text::Zitat(nach.string());
  for (;;) {
    PruefeAbbruch(abbruch);
    const std::size_t gelesen = ein.Lies(puffer.daten.get(), puffer.groesse, von);
    if (gelesen == 0) return;
    aus.Schreibe(puffer.daten.get(), gelesen, ziel);
    if (mitleser) (*mitleser)(puffer.daten.get(), gelesen);
  }
}

// Hands the whole file, read from its start at offsets, to `mitleser`; its length.
std::uint64_t LiesZurueck(const Deskriptor& d, std::uint64_t groesse, const fs::path& datei,
                          const std::stop_token& abbruch, const Mitleser& mitleser) {
  const Puffer puffer(groesse);
  std::uint64_t stelle = 0;
  for (;;) {
    PruefeAbbruch(abbruch);
    const std::size_t gelesen = d.LiesAn(puffer.daten.get(), puffer.groesse, stelle, datei);
    if (gelesen == 0) return stelle;
    mitleser(puffer.daten.get(), gelesen);
    stelle += gelesen;
  }
}

}  // namespace

Deskriptor& Deskriptor::operator=(Deskriptor&& anderer) noexcept {
  if (this != &anderer) {
    if (Offen()) ::close(Nummer(*this));
    griff_ = Griffzugang::Freigeben(anderer);
    wache_ = std::move(anderer.wache_);
  }
  return *this;
}

Deskriptor::~Deskriptor() {
  if (Offen()) ::close(Nummer(*this));
}

void Deskriptor::Schreibe(const char* daten, std::size_t anzahl, std::string_view anzeige) const {
  while (anzahl > 0) {
    const ssize_t geschrieben =
        naht::Rufe("Schreiben", anzeige, ssize_t{-1}, [&] { return ::write(Nummer(*this), daten, anzahl); });
    if (geschrieben < 0) {
      if (errno == EINTR) continue;
      WirfSystemfehler(errno, "Schreiben von " + std::string(anzeige));
    }
    if (geschrieben == 0) WirfSystemfehler(EIO, "Schreiben von " + std::string(anzeige));
    daten += geschrieben;
    anzahl -= static_cast<std::size_t>(geschrieben);
  }
}

std::size_t Deskriptor::Lies(void* ziel, std::size_t anzahl, const fs::path& datei) const {
  if (wache_) return wache_->Lies(ziel, anzahl, datei);
  for (;;) {
    const ssize_t gelesen = ::read(Nummer(*this), ziel, anzahl);
    if (gelesen >= 0) return static_cast<std::size_t>(gelesen);
    if (errno != EINTR) WirfBei("Lesen", datei);
  }
}

std::size_t Deskriptor::LiesAn(std::uint64_t stelle, void* ziel, std::size_t anzahl, const fs::path& datei) const {
  if (wache_) return wache_->LiesAn(stelle, ziel, anzahl, datei);
  static_assert(sizeof(off_t) == 8, "Pakete über 2 GiB brauchen 64-Bit-Dateiversätze");
  for (;;) {
    const ssize_t gelesen = ::pread(Nummer(*this), ziel, anzahl, static_cast<off_t>(stelle));
    if (gelesen >= 0) return static_cast<std::size_t>(gelesen);
    if (errno != EINTR) WirfBei("Lesen", datei);
  }
}

void Deskriptor::ZumAnfang(const fs::path& datei) const {
  if (::lseek(Nummer(*this), 0, SEEK_SET) != 0) WirfBei("Lesen", datei);
}

void Deskriptor::ZuStelle(std::uint64_t stelle, const fs::path& datei) const {
  if (stelle > static_cast<std::uint64_t>(INT64_MAX) ||
      ::lseek(Nummer(*this), static_cast<off_t>(stelle), SEEK_SET) != static_cast<off_t>(stelle))
    WirfBei("Lesen", datei);
}

std::size_t Deskriptor::LiesAn(void* ziel, std::size_t anzahl, std::uint64_t stelle, const fs::path& datei) const {
  if (wache_) return wache_->LiesAn(stelle, ziel, anzahl, datei);
  for (;;) {
    const ssize_t gelesen = ::pread(Nummer(*this), ziel, anzahl, static_cast<off_t>(stelle));
    if (gelesen >= 0) return static_cast<std::size_t>(gelesen);
    if (errno != EINTR) WirfBei("Lesen", datei);
  }
}

void Deskriptor::SchreibeAn(const char* daten, std::size_t anzahl, std::uint64_t stelle,
                            std::string_view anzeige) const {
  while (anzahl > 0) {
    const ssize_t geschrieben = naht::Rufe("Schreiben", anzeige, ssize_t{-1}, [&] {
      return ::pwrite(Nummer(*this), daten, anzahl, static_cast<off_t>(stelle));
    });
    if (geschrieben < 0) {
      if (errno == EINTR) continue;
      WirfSystemfehler(errno, "Schreiben von " + std::string(anzeige));
    }
    if (geschrieben == 0) WirfSystemfehler(EIO, "Schreiben von " + std::string(anzeige));
    daten += geschrieben;
    anzahl -= static_cast<std::size_t>(geschrieben);
    stelle += static_cast<std::uint64_t>(geschrieben);
  }
}

std::uint64_t Deskriptor::Groesse(const fs::path& datei) const {
  struct stat st {};
  if (::fstat(Nummer(*this), &st) != 0) WirfBei("Lesen", datei);
  return st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::int64_t Deskriptor::Aenderungszeit(const fs::path& datei) const {
  struct stat st {};
  if (::fstat(Nummer(*this), &st) != 0) WirfBei("Lesen", datei);
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

void Deskriptor::Schliesse(const fs::path& datei) {
  // After close() the number is gone, even when it reports an error.
  if (Offen() && ::close(static_cast<int>(Griffzugang::Freigeben(*this))) != 0 && errno != EINTR)
    WirfBei("Schliessen", datei);
}

Deskriptor OeffneZumLesen(const fs::path& datei) {
  // O_NONBLOCK so that opening a FIFO cannot wait for a writer.
  Deskriptor d = AusNummer(::open(datei.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!d.Offen()) WirfBei("Öffnen", datei);
  struct stat st {};
  if (::fstat(Nummer(d), &st) != 0) WirfBei("Öffnen", datei);
  if (S_ISDIR(st.st_mode)) WirfSystemfehler(EISDIR, Bei("Öffnen", datei));
  if (!S_ISREG(st.st_mode)) throw Fehler(Fehlerart::EinAusgabe, Bei("Öffnen", datei) + ": keine gewöhnliche Datei");
  int schalter = ::fcntl(Nummer(d), F_GETFL);
  if (schalter < 0 || ::fcntl(Nummer(d), F_SETFL, schalter & ~O_NONBLOCK) != 0) WirfBei("Öffnen", datei);
#if defined(POSIX_FADV_SEQUENTIAL)
  // Every reader of the system reads a file from its start to its end.
  ::posix_fadvise(Nummer(d), 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  return d;
}

void StosseZurueckschreibenAn(const Deskriptor& d) noexcept {
#if defined(__linux__)
  // ungezählt: changes nothing, only writes back sooner what the system would write later.
  ::sync_file_range(Nummer(d), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  static_cast<void>(d);
#endif
}

namespace {

// The target of a copy from the start of the source, created or emptied and never
// opened through a link, that gets the permission bits of the source when it is
// closed. `quelle` names the source in messages.
class Kopierziel {
 public:
  Kopierziel(const Deskriptor& von, const fs::path& quelle, const fs::path& nach, int zugriff,
             const std::stop_token& abbruch)
      : nach_(nach) {
    // A clone is made in one step, which no cancellation interrupts.
    PruefeAbbruch(abbruch);
    struct stat st {};
    if (::fstat(Nummer(von), &st) != 0 || ::lseek(Nummer(von), 0, SEEK_SET) != 0) WirfBei("Lesen", quelle);
    groesse = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // The permission bits come along (a program stays a program), never the special ones.
    rechte_ = st.st_mode & 0777;
    datei = AusNummer(naht::Rufe("Anlegen", nach, -1, [&] {
      return ::open(nach.c_str(), zugriff | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, rechte_);
    }));
    if (!datei.Offen()) WirfSystemfehler(errno, "Öffnen von „" + nach.string() + "“");
  }

  void Schliesse() {
    // The bits given to open() count only for a new file: an existing target gets them here.
    if (naht::Rufe("Rechte setzen", nach_, -1, [&] { return ::fchmod(Nummer(datei), rechte_); }) != 0)
      WirfSystemfehler(errno, "Rechte von „" + nach_.string() + "“");
    // A copy is mostly a file of a version that is flushed as a whole before its rename.
    StosseZurueckschreibenAn(datei);
    datei.Schliesse(nach_);
  }

  Deskriptor datei;
  std::uint64_t groesse = 0;  // of the source when the copy began

 private:
  const fs::path& nach_;
  mode_t rechte_ = 0;
};

void Kopiere(const Deskriptor& von, const fs::path& quelle, const fs::path& nach, const std::stop_token& abbruch) {
  Kopierziel ziel(von, quelle, nach, O_WRONLY, abbruch);
  if (!Klone(von, ziel.datei) && !KopiereImKern(von, ziel.datei, nach, abbruch))
    KopiereDurchPuffer(von, ziel.groesse, ziel.datei, quelle, nach, abbruch);
  ziel.Schliesse();
}

}  // namespace

std::uint64_t KopiereMitlesend(const Deskriptor& von, const fs::path& quelle, const fs::path& nach,
                               const Mitleser& mitleser, std::stop_token abbruch) {
  if (!mitleser) WirfArgument("mitleser");
  Kopierziel ziel(von, quelle, nach, O_RDWR, abbruch);
  std::uint64_t kopiert = 0;
  if (Klone(von, ziel.datei)) {
    kopiert = LiesZurueck(ziel.datei, ziel.groesse, nach, abbruch, mitleser);
  } else {
    const Mitleser zaehlend = [&](const char* daten, std::size_t anzahl) {
      mitleser(daten, anzahl);
      kopiert += anzahl;
    };
    KopiereDurchPuffer(von, ziel.groesse, ziel.datei, quelle, nach, abbruch, &zaehlend);
  }
  ziel.Schliesse();
  return kopiert;
}

void KopiereUeber(const Deskriptor& von, const fs::path& nach, std::stop_token abbruch) {
  Kopiere(von, nach, nach, abbruch);
}

std::uint64_t intern::KopiereBereichImKern(const Deskriptor& von, std::uint64_t vonStelle, const Deskriptor& nach,
                                           std::uint64_t nachStelle, std::uint64_t laenge, std::string_view ziel,
                                           const std::stop_token& abbruch) {
  std::uint64_t kopiert = 0;
#if defined(__linux__)
  // With positions given the kernel leaves both files' own positions alone.
  while (kopiert < laenge) {
    PruefeAbbruch(abbruch);
    auto ein = static_cast<loff_t>(vonStelle + kopiert), aus = static_cast<loff_t>(nachStelle + kopiert);
    const auto stueck = static_cast<std::size_t>(std::min<std::uint64_t>(laenge - kopiert, 8 * Stueck));
    const ssize_t n = naht::Rufe("Schreiben", ziel, ssize_t{-1}, [&] {
      return ::copy_file_range(Nummer(von), &ein, Nummer(nach), &aus, stueck, 0);
    });
    if (n == 0) break;
    if (n > 0) {
      kopiert += static_cast<std::uint64_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
      WirfSystemfehler(errno, "Kopieren nach " + std::string(ziel));
    break;
  }
#else
  (void)von, (void)vonStelle, (void)nach, (void)nachStelle, (void)laenge, (void)ziel, (void)abbruch;
#endif
  return kopiert;
}

void KopiereUeber(const fs::path& von, const fs::path& nach, std::stop_token abbruch) {
  Kopiere(OeffneZumLesen(von), von, nach, abbruch);
}

}  // namespace velmar::dateien
