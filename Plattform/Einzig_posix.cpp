#include "Plattform/Einzig.h"
#include "Plattform/Naht.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Griffzugang_posix.h"

namespace velmar {

namespace fs = std::filesystem;

struct Einzig::Griff {
  dateien::Deskriptor datei;
};

namespace {

// The folder opened without following a link; nothing when it is not one the
// user alone may write into (another owner, a link, a file, group or world bits).
std::optional<dateien::Deskriptor> OeffneEigenenOrdner(const fs::path& ordner) {
  dateien::Deskriptor d = dateien::AusNummer(::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!d.Offen()) return std::nullopt;
  struct stat st {};
  if (::fstat(dateien::Nummer(d), &st) != 0) WirfSystemfehler(errno, Bei("Prüfen", ordner));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return std::nullopt;
  return d;
}

}  // namespace

namespace intern {

void EigenerOrdner(const fs::path& ordner) {
  if (ordner.has_parent_path() && ordner.parent_path() != ordner) dateien::ErstelleOrdner(ordner.parent_path());
  if (naht::Rufe("Anlegen", ordner, -1, [&] { return ::mkdir(ordner.c_str(), 0700); }) != 0 && errno != EEXIST)
    WirfSystemfehler(errno, Bei("Anlegen", ordner));
  // Made by someone else before us, or loosened since: never a place others can write.
  if (!OeffneEigenenOrdner(ordner))
    throw Fehler(Fehlerart::Zugriff, "Der Ordner „" + ordner.string() +
                                         "“ für Sperren gehört nicht allein diesem Benutzer.");
}

}  // namespace intern

Einzig::Einzig(std::string name, std::unique_ptr<Griff> griff) : name_(std::move(name)), griff_(std::move(griff)) {}
Einzig::Einzig(Einzig&&) noexcept = default;
Einzig& Einzig::operator=(Einzig&&) noexcept = default;
Einzig::~Einzig() = default;

std::optional<Einzig> Einzig::Versuche(const fs::path& ordner, std::string_view name) {
  intern::PruefeName(name);
  intern::EigenerOrdner(ordner);
  const auto offen = OeffneEigenenOrdner(ordner);
  if (!offen) throw Fehler(Fehlerart::Zugriff, Bei("Prüfen", ordner));
  const std::string datei(name);
  // Close-on-exec: the product and every other program the holder starts must not
  // keep the lock alive after the holder has ended.
  dateien::Deskriptor d =
      dateien::AusNummer(naht::Rufe("Anlegen", ordner / datei, -1, [&] {
        return ::openat(dateien::Nummer(*offen), datei.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      }));
  if (!d.Offen()) WirfSystemfehler(errno, Bei("Öffnen", ordner / datei));
  // The file itself is never removed: a holder that unlinks it could let a second
  // process lock a new file of the same name while a third still waits on the old one.
  while (::flock(dateien::Nummer(d), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) WirfSystemfehler(errno, Bei("Sperren", ordner / datei));
  }
  return Einzig(datei, std::make_unique<Griff>(Griff{std::move(d)}));
}

}  // namespace velmar
