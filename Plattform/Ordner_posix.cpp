#include "Plattform/Ordner.h"
#include "Plattform/Naht.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "Plattform/Fehler.h"
#include "Plattform/Griffzugang_posix.h"
#include "Plattform/Text.h"

namespace velmar::dateien {

namespace {

void PruefeSegmente(const Teilpfad& pfad) {
  // Oberordner computes end() - 1 and the callers use back(), both undefined on an empty path, so
  // it must stop here.
  if (pfad.empty()) WirfArgument("pfad");
  for (const std::string& teil : pfad)
    if (!Ordner::NameMoeglich(teil)) WirfArgument("pfad");
}

// O_NOFOLLOW: a symbolic link in place of a folder fails (ELOOP) instead of being followed.
int OeffneUnterordner(int oben, const std::string& name) {
  int nummer;
  do {
    nummer = ::openat(oben, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (nummer < 0 && errno == EINTR);
  return nummer;
}

// Never set-user-id, set-group-id or sticky, whatever the caller asks for.
mode_t Rechte(std::uint32_t modus) { return static_cast<mode_t>(modus & 0777); }

}  // namespace

Ordner::Ordner(Deskriptor wurzel, std::filesystem::path ort) : wurzel_(std::move(wurzel)), ort_(std::move(ort)) {}

Ordner Ordner::Oeffne(const std::filesystem::path& pfad) {
  Deskriptor d = AusNummer(::open(pfad.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!d.Offen()) WirfSystemfehler(errno, "Öffnen von „" + pfad.string() + "“");
  return Ordner(std::move(d), pfad);
}

bool Ordner::NameMoeglich(std::string_view teil) {
  // The length 2 is given because a plain literal would end at the zero and leave it out of the
  // search. "a/b" and ".." fail, "..." passes.
  return !teil.empty() && teil != "." && teil != ".." && teil.find_first_of(std::string_view("/\0", 2)) == teil.npos;
}

std::string Ordner::Anzeige(const Teilpfad& pfad) const { return text::Zitat(Text(pfad)) + " in " + text::Zitat(ort_.string()); }

void Ordner::Wirf(int fehler, std::string_view taetigkeit, const Teilpfad& pfad) const {
  WirfSystemfehler(fehler, std::string(taetigkeit) + " von " + Anzeige(pfad));
}

void Ordner::NeueDatei::Schreibe(const char* daten, std::size_t anzahl) {
  d_.Schreibe(daten, anzahl, anzeige_);
}

void Ordner::NeueDatei::Schliesse() {
  // The files made here are a version's, flushed as a whole before its rename.
  if (d_.Offen()) StosseZurueckschreibenAn(d_);
  if (d_.Offen() && ::close(static_cast<int>(Griffzugang::Freigeben(d_))) != 0 && errno != EINTR)
    WirfSystemfehler(errno, "Schließen von " + anzeige_);
}

const Deskriptor& Ordner::Oberordner(const Teilpfad& pfad, bool anlegen) {
  const Teilpfad oben(pfad.begin(), pfad.end() - 1);
  if (oben.empty()) return wurzel_;
  if (letzter_.Offen() && oben == letzterPfad_) return letzter_;

  Deskriptor aktuell;
  for (std::size_t i = 0; i < oben.size(); ++i) {
    const int ueber = Nummer(i == 0 ? wurzel_ : aktuell);
    int nummer = OeffneUnterordner(ueber, oben[i]);
    if (nummer < 0 && errno == ENOENT && anlegen) {
      if (naht::Rufe("Anlegen", ort_, -1, [&] { return ::mkdirat(ueber, oben[i].c_str(), 0777); }) != 0 &&
          errno != EEXIST)
        Wirf(errno, "Anlegen", Teilpfad(oben.begin(), oben.begin() + static_cast<std::ptrdiff_t>(i) + 1));
      nummer = OeffneUnterordner(ueber, oben[i]);
    }
    if (nummer < 0) Wirf(errno, "Öffnen", Teilpfad(oben.begin(), oben.begin() + static_cast<std::ptrdiff_t>(i) + 1));
    aktuell = AusNummer(nummer);
  }
  letzterPfad_ = oben;
  letzter_ = std::move(aktuell);
  return letzter_;
}

void Ordner::ErstelleOrdner(const Teilpfad& pfad, std::uint32_t modus) {
  PruefeSegmente(pfad);
  const int oben = Nummer(Oberordner(pfad, true));
  if (naht::Rufe("Anlegen", ort_, -1, [&] { return ::mkdirat(oben, pfad.back().c_str(), Rechte(modus)); }) == 0) return;
  if (errno != EEXIST) Wirf(errno, "Anlegen", pfad);
  // There already: acceptable only as a real folder, never as a link or a file.
  const Deskriptor vorhanden = AusNummer(OeffneUnterordner(oben, pfad.back()));
  if (!vorhanden.Offen()) Wirf(errno, "Anlegen", pfad);
}

Ordner::NeueDatei Ordner::ErstelleDatei(const Teilpfad& pfad, std::uint32_t modus) {
  PruefeSegmente(pfad);
  const int oben = Nummer(Oberordner(pfad, true));
  // O_EXCL: an existing name fails, even a dangling link; O_NOFOLLOW says the same twice.
  int nummer;
  do {
    nummer = naht::Rufe("Anlegen", ort_, -1, [&] {
      return ::openat(oben, pfad.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Rechte(modus));
    });
  } while (nummer < 0 && errno == EINTR);
  if (nummer < 0) Wirf(errno, "Anlegen", pfad);
  return NeueDatei(AusNummer(nummer), Anzeige(pfad));
}

void Ordner::ErstelleLink(const Teilpfad& pfad, std::string_view ziel) {
  PruefeSegmente(pfad);
  const int oben = Nummer(Oberordner(pfad, true));
  if (naht::Rufe("Verknüpfen", ort_, -1, [&] { return ::symlinkat(std::string(ziel).c_str(), oben, pfad.back().c_str()); }) !=
      0)
    Wirf(errno, "Anlegen", pfad);
}

void Ordner::ErstelleHartlink(const Teilpfad& pfad, const Teilpfad& vorhanden) {
  PruefeSegmente(pfad);
  PruefeSegmente(vorhanden);
  // Two folders are needed at once; the cache holds one, so the first is opened on its own.
  const Deskriptor quelle = AusNummer(::fcntl(Nummer(Oberordner(vorhanden, false)), F_DUPFD_CLOEXEC, 0));
  if (!quelle.Offen()) Wirf(errno, "Öffnen", vorhanden);
  struct stat st {};
  if (::fstatat(Nummer(quelle), vorhanden.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    Wirf(errno, "Verknüpfen", vorhanden);
  if (!S_ISREG(st.st_mode))
    throw Fehler(Fehlerart::EinAusgabe, "Verknüpfen von „" + Text(vorhanden) + "“: keine gewöhnliche Datei");
  const int oben = Nummer(Oberordner(pfad, true));
  // Flags 0: the link is made to the name itself, never to what a link there points to.
  if (naht::Rufe("Verknüpfen", ort_, -1,
                 [&] { return ::linkat(Nummer(quelle), vorhanden.back().c_str(), oben, pfad.back().c_str(), 0); }) != 0)
    Wirf(errno, "Anlegen", pfad);
}

}  // namespace velmar::dateien
