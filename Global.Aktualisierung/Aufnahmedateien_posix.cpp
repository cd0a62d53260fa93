#include "Global.Aktualisierung/Aufnahmedateien.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

namespace {

// Large enough that system calls cost nothing beside hashing, small enough to stay
// out of the memory budget; cancellation is looked at between two pieces.
constexpr std::size_t Stueck = 1024 * 1024;

struct KontextFreigabe {
  void operator()(EVP_MD_CTX* kontext) const noexcept { EVP_MD_CTX_free(kontext); }
};
using Kontext = std::unique_ptr<EVP_MD_CTX, KontextFreigabe>;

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
    daten = std::make_unique_for_overwrite<unsigned char[]>(groesse);
  }
  std::unique_ptr<unsigned char[]> daten;
  std::size_t groesse = 0;
};

void PruefeAbbruch(const std::stop_token& abbruch) {
  if (abbruch.stop_requested()) WirfAbbruch();
}

// Reads up to `groesse` bytes; 0 at the end of the file.
std::size_t LiesStueck(int nummer, unsigned char* ziel, std::size_t groesse, const fs::path& datei) {
  for (;;) {
    const ssize_t gelesen = ::read(nummer, ziel, groesse);
    if (gelesen >= 0) return static_cast<std::size_t>(gelesen);
    if (errno != EINTR) WirfSystemfehler(errno, Bei("Lesen", datei));
  }
}

void SchreibeGanz(int nummer, const unsigned char* daten, std::size_t groesse, const fs::path& datei) {
  while (groesse > 0) {
    const ssize_t geschrieben = ::write(nummer, daten, groesse);
    if (geschrieben < 0) {
      if (errno == EINTR) continue;
      WirfSystemfehler(errno, Bei("Schreiben", datei));
    }
    if (geschrieben == 0) WirfSystemfehler(EIO, Bei("Schreiben", datei));
    daten += geschrieben;
    groesse -= static_cast<std::size_t>(geschrieben);
  }
}

void KopiereDurchPuffer(int ein, int aus, const fs::path& von, const fs::path& nach,
                        const std::stop_token& abbruch) {
  const Puffer puffer(ein, von);
  for (;;) {
    PruefeAbbruch(abbruch);
    const std::size_t gelesen = LiesStueck(ein, puffer.daten.get(), puffer.groesse, von);
    if (gelesen == 0) return;
    SchreibeGanz(aus, puffer.daten.get(), gelesen, nach);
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
  dateien::Deskriptor d = dateien::OeffneZumLesen(datei);
  ::posix_fadvise(d.Nummer(), 0, 0, POSIX_FADV_SEQUENTIAL);
  Kontext kontext(EVP_MD_CTX_new());
  if (!kontext || EVP_DigestInit_ex(kontext.get(), EVP_sha256(), nullptr) != 1)
    throw Fehler(Fehlerart::UngueltigeOperation, "SHA-256 ist nicht verfügbar.");

  const Puffer puffer(d.Nummer(), datei);
  for (;;) {
    PruefeAbbruch(abbruch);
    const std::size_t gelesen = LiesStueck(d.Nummer(), puffer.daten.get(), puffer.groesse, datei);
    if (gelesen == 0) break;
    if (EVP_DigestUpdate(kontext.get(), puffer.daten.get(), gelesen) != 1)
      throw Fehler(Fehlerart::UngueltigeOperation, "SHA-256 ist nicht verfügbar.");
  }
  unsigned char wert[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  if (EVP_DigestFinal_ex(kontext.get(), wert, &laenge) != 1)
    throw Fehler(Fehlerart::UngueltigeOperation, "SHA-256 ist nicht verfügbar.");

  static constexpr char Ziffern[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * laenge);
  for (unsigned int i = 0; i < laenge; ++i) {
    text += Ziffern[wert[i] >> 4];
    text += Ziffern[wert[i] & 0x0F];
  }
  return text;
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
    KopiereDurchPuffer(ein.Nummer(), aus.Nummer(), von, nach, abbruch);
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
