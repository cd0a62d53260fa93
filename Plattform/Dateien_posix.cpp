#include "Plattform/Dateien.h"
#include "Plattform/DateienIntern.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Griffzugang_posix.h"
#include "Plattform/Naht.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"
#include "Plattform/Zwischendatei.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace velmar::dateien {

namespace {

[[noreturn]] void WirfBei(std::string_view taetigkeit, const fs::path& pfad) {
  velmar::WirfBei(errno, taetigkeit, pfad);
}

void SchreibeGanz(const Deskriptor& d, std::string_view inhalt, const fs::path& datei) {
  d.Schreibe(inhalt.data(), inhalt.size(), text::Zitat(datei.string()));
}

void Festschreiben(const Deskriptor& d, const fs::path& pfad) {
  while (naht::Rufe("Festschreiben", pfad, -1, [&] { return ::fsync(Nummer(d)); }) != 0) {
    if (errno != EINTR) WirfBei("Festschreiben", pfad);
  }
}

fs::path OrdnerVon(const fs::path& datei) {
  return datei.has_parent_path() ? datei.parent_path() : fs::path(".");
}

Deskriptor OeffneOrdner(const fs::path& ordner) {
  Deskriptor d = AusNummer(::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!d.Offen()) WirfBei("Öffnen", ordner);
  return d;
}

struct OrdnerSchliesser {
  void operator()(DIR* ordner) const noexcept { ::closedir(ordner); }
};
using Ordnerstrom = std::unique_ptr<DIR, OrdnerSchliesser>;

// Removes `name` relative to the open folder `ordner` (AT_FDCWD for a path).
// Nothing is ever opened through a symbolic link: a link, or anything that is
// not a folder, is unlinked where it stands.
void Entferne(int ordner, const char* name, const fs::path& anzeige) {
  struct stat st {};
  if (::fstatat(ordner, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    WirfBei("Entfernen", anzeige);
  }
  if (S_ISDIR(st.st_mode)) {
    int innen = ::openat(ordner, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (innen < 0) {
      if (errno == ENOENT) return;
      // Replaced by a link or a file since the look: remove that instead.
      if (errno != ELOOP && errno != ENOTDIR) WirfBei("Entfernen", anzeige);
    } else {
      Ordnerstrom strom(::fdopendir(innen));
      if (!strom) {
        int fehler = errno;
        ::close(innen);
        WirfSystemfehler(fehler, Bei("Entfernen", anzeige));
      }
      // Names first, removal after, so the listing never runs over a changing folder.
      std::vector<std::string> namen;
      errno = 0;
      while (dirent* eintrag = ::readdir(strom.get())) {
        std::string_view n = eintrag->d_name;
        if (n != "." && n != "..") namen.emplace_back(n);
        errno = 0;
      }
      if (errno != 0) WirfBei("Lesen", anzeige);
      for (const std::string& n : namen) Entferne(::dirfd(strom.get()), n.c_str(), anzeige / n);
      if (naht::Rufe("Entfernen", anzeige, -1, [&] { return ::unlinkat(ordner, name, AT_REMOVEDIR); }) != 0 &&
          errno != ENOENT)
        WirfBei("Entfernen", anzeige);
      return;
    }
  }
  if (naht::Rufe("Entfernen", anzeige, -1, [&] { return ::unlinkat(ordner, name, 0); }) != 0 && errno != ENOENT)
    WirfBei("Entfernen", anzeige);
}

bool IstOrdnerOhneLink(const fs::path& pfad) {
  struct stat st {};
  if (::lstat(pfad.c_str(), &st) != 0) WirfBei("Verschieben", pfad);
  return S_ISDIR(st.st_mode);
}

[[noreturn]] void WirfVerschieben(int fehler, const fs::path& von, const fs::path& nach) {
  WirfSystemfehler(fehler, "Verschieben von „" + von.string() + "“ nach „" + nach.string() + "“");
}

}  // namespace

void ErsetzeAtomar(const fs::path& gegeben, std::string_view inhalt) {
  // Through a link to the file it names: a dotfiles link stays a link.
  const fs::path ziel = intern::Schreibziel(gegeben);
  struct stat alt {};
  const bool vorhanden = ::stat(ziel.c_str(), &alt) == 0 && S_ISREG(alt.st_mode);
  Zwischendatei neu(ziel);
  const fs::path& pfad = neu.Pfad();
  Deskriptor d = AusNummer(naht::Rufe("Anlegen", pfad, -1, [&] {
    return ::open(pfad.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  }));
  if (!d.Offen()) WirfBei("Öffnen", pfad);
  // A file of mode 600 stays private.
  if (vorhanden &&
      naht::Rufe("Rechte", pfad, -1, [&] { return ::fchmod(Nummer(d), alt.st_mode & 07777); }) != 0)
    WirfBei("Rechte", pfad);
  SchreibeGanz(d, inhalt, pfad);
  Festschreiben(d, pfad);
  d.Schliesse(pfad);
  if (naht::Ersetzend(pfad, ziel, -1, 0, [&] { return ::rename(pfad.c_str(), ziel.c_str()); }) != 0)
    WirfVerschieben(errno, pfad, ziel);
  // The new name is only durable once the folder is.
  OrdnerFestschreiben(OrdnerVon(ziel));
  neu.Veroeffentlicht();
}

void Festschreiben(const fs::path& datei) {
  // Read access is enough for fsync, and a read-only file can be opened so.
  const Deskriptor d = AusNummer(::open(datei.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!d.Offen()) WirfBei("Festschreiben", datei);
  Festschreiben(d, datei);
}

void OrdnerFestschreiben(const fs::path& ordner) { Festschreiben(OeffneOrdner(ordner), ordner); }

void BaumFestschreiben(const fs::path& ordner, Festschreibweise weise, std::stop_token abbruch) {
#if defined(__linux__)
  if (weise == Festschreibweise::Dateisystem) {
    // Not interruptible; it ends when the disk has everything.
    const Deskriptor d = OeffneOrdner(ordner);
    if (naht::Rufe("Festschreiben", ordner, -1, [&] { return ::syncfs(Nummer(d)); }) != 0)
      WirfBei("Festschreiben", ordner);
    return;
  }
#else
  static_cast<void>(weise);
#endif
  intern::FestschreibenJedeDatei(ordner, std::move(abbruch));
}

void VerschiebeDauerhaft(const fs::path& von, const fs::path& nach) {
  Verschiebe(von, nach);
  OrdnerFestschreiben(OrdnerVon(nach));
}

void HaengeAn(const fs::path& datei, std::string_view inhalt, std::string_view beiNeuerDatei) {
  Deskriptor d = AusNummer(naht::Rufe(
      "Anlegen", datei, -1, [&] { return ::open(datei.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644); }));
  if (!d.Offen()) WirfBei("Öffnen", datei);
  // One write() per entry: O_APPEND places it whole at the end, whoever else writes.
  SchreibeGanz(d, intern::Anhang(d.Groesse(datei) == 0, inhalt, beiNeuerDatei), datei);
  d.Schliesse(datei);
}

void Verschiebe(const fs::path& von, const fs::path& nach) {
  if (naht::Ersetzend(von, nach, -1, 0, [&] { return ::rename(von.c_str(), nach.c_str()); }) != 0)
    WirfVerschieben(errno, von, nach);
}

bool VerschiebeOhneErsetzen(const fs::path& von, const fs::path& nach) {
  // The system refuses this too, but with the error it also gives for names a drive
  // does not take, which waiting might be worth; this one no waiting mends.
  if (intern::LiegtIn(Absolut(nach), Absolut(von)))
    throw Fehler(Fehlerart::UngueltigeOperation, "Verschieben von „" + von.string() + "“ nach „" + nach.string() +
                                                     "“: Das Ziel liegt im Ordner selbst.");
#if defined(__linux__)
  if (naht::Rufe("Umbenennen", nach, -1, [&] {
        return ::renameat2(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), RENAME_NOREPLACE);
      }) == 0)
    return true;
  if (errno == EEXIST) return false;
  // Old kernels lack the call; some file systems refuse the flag.
  if (errno != ENOSYS && errno != EINVAL && errno != ENOTSUP) WirfVerschieben(errno, von, nach);
#elif defined(__APPLE__)
  if (naht::Rufe("Umbenennen", nach, -1, [&] { return ::renamex_np(von.c_str(), nach.c_str(), RENAME_EXCL); }) == 0)
    return true;
  if (errno == EEXIST) return false;
  if (errno != ENOTSUP && errno != EINVAL) WirfVerschieben(errno, von, nach);
#endif
  return intern::VerschiebeOhneErsetzenErsatzweise(von, nach);
}

bool intern::VerschiebeOhneErsetzenErsatzweise(const fs::path& von, const fs::path& nach) {
  if (!IstOrdnerOhneLink(von)) {
    // A second name appears atomically or not at all; flag 0: a link is linked, not followed.
    if (naht::Rufe("Verknüpfen", nach, -1, [&] { return ::linkat(AT_FDCWD, von.c_str(), AT_FDCWD, nach.c_str(), 0); }) !=
        0) {
      if (errno == EEXIST) return false;
      WirfVerschieben(errno, von, nach);
    }
    if (naht::Rufe("Entfernen", von, -1, [&] { return ::unlink(von.c_str()); }) != 0) WirfBei("Entfernen", von);
    return true;
  }
  // The exclusive mkdir claims the name; rename may then replace only our own empty folder.
  if (naht::Rufe("Anlegen", nach, -1, [&] { return ::mkdir(nach.c_str(), 0700); }) != 0) {
    if (errno == EEXIST) return false;
    WirfVerschieben(errno, von, nach);
  }
  if (naht::Rufe("Umbenennen", nach, -1, [&] { return ::rename(von.c_str(), nach.c_str()); }) != 0) {
    int fehler = errno;
    // Someone filled the claimed folder meanwhile: it is theirs now.
    if (fehler == ENOTEMPTY || fehler == EEXIST) return false;
    naht::Rufe("Entfernen", nach, -1, [&] { return ::rmdir(nach.c_str()); });
    WirfVerschieben(fehler, von, nach);
  }
  return true;
}

void EntferneBaum(const fs::path& pfad) {
  // A trailing "/" would make the system resolve a final symbolic link.
  std::string weg = pfad.native();
  while (weg.size() > 1 && weg.back() == '/') weg.pop_back();
  std::string_view letzter = weg;
  if (auto schnitt = letzter.rfind('/'); schnitt != std::string_view::npos) letzter.remove_prefix(schnitt + 1);
  if (letzter.empty() || letzter == "." || letzter == "..") WirfArgument("pfad");
  Entferne(AT_FDCWD, weg.c_str(), pfad);
}

std::vector<Ordnereintrag> ListeOrdner(const fs::path& ordner) {
  std::vector<Ordnereintrag> eintraege;
  std::error_code fehler;
  for (fs::directory_iterator it(ordner, fehler), ende; !fehler && it != ende; it.increment(fehler)) {
    std::error_code artfehler;
    const bool istOrdner = it->symlink_status(artfehler).type() == fs::file_type::directory;
    eintraege.push_back({it->path(), Utf8(it->path().filename()), istOrdner});
  }
  if (fehler) WirfSystemfehler(fehler, "Lesen von „" + dateien::Utf8(ordner) + "“");
  return eintraege;
}

void ErstelleOrdner(const fs::path& ordner) {
  std::error_code fehler;
  if (const int code = naht::Stelle("Anlegen", ordner)) {
    fehler = std::error_code(code, std::system_category());
  } else {
    fs::create_directories(ordner, fehler);
  }
  if (fehler) WirfSystemfehler(fehler, "Anlegen von „" + dateien::Utf8(ordner) + "“");
  // An existing file of that name is no folder, whatever create_directories says.
  if (!IstOrdner(ordner)) WirfSystemfehler(ENOTDIR, "Anlegen von „" + dateien::Utf8(ordner) + "“");
}

fs::path Absolut(const fs::path& pfad) {
  if (pfad.empty()) WirfArgument("pfad");
  std::error_code fehler;
  fs::path absolut = fs::absolute(pfad, fehler);
  if (fehler) WirfSystemfehler(fehler, "Auflösen von „" + dateien::Utf8(pfad) + "“");
  return absolut.lexically_normal();
}

Dateiart Art(const fs::path& pfad, Verweise verweise) {
  struct stat st {};
  const int r = verweise == Verweise::Folgen ? ::stat(pfad.c_str(), &st) : ::lstat(pfad.c_str(), &st);
  if (r != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return Dateiart::Keine;
    WirfBei("Prüfen", pfad);
  }
  if (S_ISREG(st.st_mode)) return Dateiart::Datei;
  if (S_ISDIR(st.st_mode)) return Dateiart::Ordner;
  if (S_ISLNK(st.st_mode)) return Dateiart::Link;
  return Dateiart::Andere;
}

std::optional<std::uint64_t> Dateigroesse(const fs::path& pfad) noexcept {
  struct stat st {};
  if (::stat(pfad.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool EntferneLeerenOrdner(const fs::path& ordner) {
  if (naht::Rufe("Entfernen", ordner, -1, [&] { return ::rmdir(ordner.c_str()); }) == 0) return true;
  if (errno == ENOTEMPTY || errno == EEXIST) return false;
  if (errno == ENOENT) return true;
  WirfBei("Entfernen", ordner);
}

}  // namespace velmar::dateien
