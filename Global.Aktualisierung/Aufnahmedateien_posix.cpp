#include "Global.Aktualisierung/Aufnahmedateien.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Sha256.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

namespace {

// Large enough that system calls cost nothing beside hashing, small enough to stay
// out of the memory budget; cancellation is looked at between two pieces.
constexpr std::size_t Stueck = 1024 * 1024;

std::string Bei(std::string_view taetigkeit, const fs::path& pfad) {
  return std::string(taetigkeit) + " von „" + pfad.string() + "“";
}

// A buffer for reading the open file: one piece, or less for a small file (versions hold
// thousands of those, and clearing a whole piece for each would cost more than reading).
struct Puffer {
  Puffer(int nummer, const fs::path& datei) {
    struct stat st {};
    if (::fstat(nummer, &st) != 0) WirfSystemfehler(errno, Bei("Lesen", datei));
    groesse = st.st_size >= 0 ? std::clamp<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 4096, Stueck) : Stueck;
    daten = std::make_unique_for_overwrite<char[]>(groesse);
  }
  std::unique_ptr<char[]> daten;
  std::size_t groesse = 0;
};

void PruefeAbbruch(const std::stop_token& abbruch) {
  if (abbruch.stop_requested()) WirfAbbruch();
}

void KopiereDurchPuffer(const dateien::Deskriptor& ein, int aus, const fs::path& von, const fs::path& nach,
                        const std::stop_token& abbruch) {
  const Puffer puffer(ein.Nummer(), von);
  const std::string ziel = "„" + nach.string() + "“";
  for (;;) {
    PruefeAbbruch(abbruch);
    const std::size_t gelesen = ein.Lies(puffer.daten.get(), puffer.groesse, von);
    if (gelesen == 0) return;
    dateien::SchreibeAlles(aus, puffer.daten.get(), gelesen, ziel);
  }
}

// The kernel copies without the bytes passing through this process (and may share
// blocks on file systems that can); false when it cannot copy between these files at
// all, before anything was written.
bool KopiereImKern(int ein, int aus, const fs::path& von, const fs::path& nach, const std::stop_token& abbruch) {
#if defined(__linux__)
  bool begonnen = false;
  for (;;) {
    PruefeAbbruch(abbruch);
    const ssize_t kopiert = ::copy_file_range(ein, nullptr, aus, nullptr, 8 * Stueck, 0);
    if (kopiert == 0) return true;
    if (kopiert > 0) {
      begonnen = true;
      continue;
    }
    if (errno == EINTR) continue;
    const bool nichtMoeglich = errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP;
    if (!begonnen && nichtMoeglich) return false;
    WirfSystemfehler(errno, "Kopieren von „" + von.string() + "“ nach „" + nach.string() + "“");
  }
#else
  (void)ein, (void)aus, (void)von, (void)nach, (void)abbruch;
  return false;
#endif
}

}  // namespace

std::string Aufnahmedateien::Sha256(const fs::path& datei, std::stop_token abbruch) {
  return Sha256(dateien::OeffneZumLesen(datei), datei, std::move(abbruch));
}

std::string Aufnahmedateien::Sha256(const dateien::Deskriptor& d, const fs::path& datei, std::stop_token abbruch) {
  ::posix_fadvise(d.Nummer(), 0, 0, POSIX_FADV_SEQUENTIAL);
  velmar::Sha256 hasher;
  const Puffer puffer(d.Nummer(), datei);
  for (;;) {
    PruefeAbbruch(abbruch);
    const std::size_t gelesen = d.Lies(puffer.daten.get(), puffer.groesse, datei);
    if (gelesen == 0) return hasher.HexText();
    hasher.Fuege(puffer.daten.get(), gelesen);
  }
}

void Aufnahmedateien::KopiereOderWirf(const fs::path& von, const fs::path& nach, std::stop_token abbruch) {
  dateien::Deskriptor ein = dateien::OeffneZumLesen(von);
  struct stat st {};
  if (::fstat(ein.Nummer(), &st) != 0) WirfSystemfehler(errno, Bei("Lesen", von));
  // The permission bits come along (a program stays a program), never the special ones.
  dateien::Deskriptor aus(
      ::open(nach.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
  if (!aus.Offen()) WirfSystemfehler(errno, Bei("Schreiben", nach));
  if (!KopiereImKern(ein.Nummer(), aus.Nummer(), von, nach, abbruch))
    KopiereDurchPuffer(ein, aus.Nummer(), von, nach, abbruch);
  aus.Schliesse(nach);
}

bool Aufnahmedateien::Kopiere(const fs::path& von, const fs::path& nach, std::stop_token abbruch) {
  try {
    KopiereOderWirf(von, nach, std::move(abbruch));
    return true;
  } catch (const Fehler& f) {
    if (f.IstEinAusgabeOderZugriff()) return false;
    throw;
  }
}

void Aufnahmedateien::MacheAusfuehrbar(const fs::path& datei) {
  struct stat st {};
  if (::lstat(datei.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    WirfSystemfehler(errno, Bei("Lesen", datei));
  }
  if (!S_ISREG(st.st_mode)) return;
  mode_t modus = st.st_mode & 0777;
  modus |= S_IXUSR;
  if (modus & S_IRGRP) modus |= S_IXGRP;
  if (modus & S_IROTH) modus |= S_IXOTH;
  if (::chmod(datei.c_str(), modus) != 0) WirfSystemfehler(errno, Bei("Ausführbar machen", datei));
}

}  // namespace velmar::aktualisierung
