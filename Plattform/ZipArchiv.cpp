#include "Plattform/ZipArchiv.h"

#include "Plattform/Deskriptor.h"
#include "Plattform/Griffzugang.h"
#include "Plattform/Fehler.h"
#include "Plattform/Text.h"

#include <zip.h>

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <unordered_map>

namespace velmar {

namespace {

// A zip_error_t released on every path.
struct Zipfehler {
  zip_error_t fehler;
  Zipfehler() noexcept { zip_error_init(&fehler); }
  ~Zipfehler() { zip_error_fini(&fehler); }
  Zipfehler(const Zipfehler&) = delete;
  Zipfehler& operator=(const Zipfehler&) = delete;
};

// libzip's own message; the kind from what failed underneath it.
[[noreturn]] void WirfZipfehler(zip_error_t* fehler) {
  if (zip_error_code_zip(fehler) == ZIP_ER_MEMORY) throw std::bad_alloc();
  std::string meldung = zip_error_strerror(fehler);
  int system = zip_error_code_system(fehler);
  Fehlerart art = zip_error_system_type(fehler) == ZIP_ET_SYS && system != 0 ? ArtVon(system)
                                                                              : Fehlerart::UngueltigeDaten;
  throw Fehler(art, meldung);
}

// Bytes of the stream buffer for the full check: one local header with its name
// and extra fields.
constexpr std::size_t KopfPuffer = 512;

ZipArchiv::Eintrag LiesEintrag(zip_t* zip, zip_uint64_t index) {
  zip_stat_t st;
  zip_stat_init(&st);
  // Raw names: deciding what counts as valid UTF-8 is ours, not a guess of the library.
  if (zip_stat_index(zip, index, ZIP_FL_ENC_RAW, &st) != 0) WirfZipfehler(zip_get_error(zip));
  ZipArchiv::Eintrag e;
  e.index = index;
  if (st.valid & ZIP_STAT_NAME) e.name = st.name;
  e.namenGueltig = text::GueltigesUtf8(e.name);
  if (st.valid & ZIP_STAT_SIZE) e.groesse = st.size;
  if (st.valid & ZIP_STAT_COMP_SIZE) e.gepackt = st.comp_size;
  if (st.valid & ZIP_STAT_CRC) e.crc = st.crc;
  if (st.valid & ZIP_STAT_COMP_METHOD) e.methode = st.comp_method;
  if (st.valid & ZIP_STAT_ENCRYPTION_METHOD) e.verschluesselt = st.encryption_method != ZIP_EM_NONE;
  e.ordner = e.name.ends_with('/');

  zip_uint8_t system = 0;
  zip_uint32_t attribute = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &system, &attribute) != 0)
    WirfZipfehler(zip_get_error(zip));
  // Zero: the tool wrote no mode at all.
  if (system == ZIP_OPSYS_UNIX && (attribute >> 16) != 0) e.unixModus = attribute >> 16;
  return e;
}

}  // namespace

struct ZipArchiv::Archiv {
  // The stream's buffer, when it is ours; it outlives the stream, which zip_discard closes.
  std::unique_ptr<char[]> puffer;
  zip_t* zip = nullptr;

  ~Archiv() {
    if (zip != nullptr) zip_discard(zip);
  }
};

struct ZipArchiv::Leser::Zustand {
  std::shared_ptr<ZipArchiv::Archiv> archiv;  // keeps the file open while reading
  zip_file_t* datei = nullptr;

  ~Zustand() {
    if (datei != nullptr) zip_fclose(datei);
  }
};

ZipArchiv::Leser::Leser(std::unique_ptr<Zustand> zustand) : zustand_(std::move(zustand)) {}
ZipArchiv::Leser::~Leser() = default;
ZipArchiv::Leser::Leser(Leser&&) noexcept = default;
ZipArchiv::Leser& ZipArchiv::Leser::operator=(Leser&&) noexcept = default;

std::size_t ZipArchiv::Leser::Lies(void* ziel, std::size_t groesse) {
  if (!zustand_) WirfArgument("leser");
  zip_int64_t gelesen = zip_fread(zustand_->datei, ziel, groesse);
  if (gelesen < 0) WirfZipfehler(zip_file_get_error(zustand_->datei));
  return static_cast<std::size_t>(gelesen);
}

ZipArchiv::ZipArchiv(std::shared_ptr<Archiv> archiv, std::vector<Eintrag> eintraege, Pruefung pruefung)
    : archiv_(std::move(archiv)), eintraege_(std::move(eintraege)), pruefung_(pruefung) {
  namen_.reserve(eintraege_.size());
  // The first one wins.
  for (std::size_t i = 0; i < eintraege_.size(); ++i) namen_.try_emplace(eintraege_[i].name, i);
}
ZipArchiv::ZipArchiv(ZipArchiv&&) noexcept = default;
ZipArchiv& ZipArchiv::operator=(ZipArchiv&&) noexcept = default;
ZipArchiv::~ZipArchiv() = default;

ZipArchiv ZipArchiv::Oeffne(const std::filesystem::path& datei, Pruefung pruefung) {
  // Our own descriptor: refuses what is not a regular file without blocking and
  // is closed on exec, so no product process inherits the package.
  dateien::Deskriptor d = dateien::OeffneZumLesen(datei);
  FILE* strom = ::fdopen(dateien::Nummer(d), "rb");
  if (strom == nullptr) WirfSystemfehler(errno, "Öffnen von „" + datei.string() + "“");
  dateien::Griffzugang::Freigeben(d);
  return AusStrom(strom, pruefung);
}

ZipArchiv ZipArchiv::Oeffne(const dateien::Deskriptor& datei, Pruefung pruefung) {
  if (!datei.Offen()) WirfArgument("datei");
  dateien::Deskriptor kopie = dateien::AusNummer(::fcntl(dateien::Nummer(datei), F_DUPFD_CLOEXEC, 0));
  if (!kopie.Offen()) WirfSystemfehler(errno, "Öffnen des Pakets");
  FILE* strom = ::fdopen(dateien::Nummer(kopie), "rb");
  if (strom == nullptr) WirfSystemfehler(errno, "Öffnen des Pakets");
  dateien::Griffzugang::Freigeben(kopie);
  return AusStrom(strom, pruefung);
}

ZipArchiv ZipArchiv::AusStrom(FILE* strom, Pruefung pruefung) {
  struct Schliessen {
    void operator()(FILE* f) const noexcept { ::fclose(f); }
  };
  // Declared first, so that on a failure the stream is closed before its buffer goes.
  std::shared_ptr<Archiv> archiv;
  std::unique_ptr<FILE, Schliessen> eigener(strom);  // until the source takes it over
  archiv = std::make_shared<Archiv>();
  if (pruefung == Pruefung::Voll) {
    // The full check reads each member's local header, some 100 bytes at its own
    // place: stdio's default buffer would read 4 KiB around every one of them.
    // Larger reads (central directory, member data) go past the buffer anyway.
    archiv->puffer = std::make_unique<char[]>(KopfPuffer);
    if (::setvbuf(strom, archiv->puffer.get(), _IOFBF, KopfPuffer) != 0) archiv->puffer.reset();
  }

  Zipfehler fehler;
  zip_source_t* quelle = zip_source_filep_create(strom, 0, -1, &fehler.fehler);
  if (quelle == nullptr) WirfZipfehler(&fehler.fehler);
  eigener.release();  // the source closes it
  // ZIP_CHECKCONS compares every local header with the central directory and
  // refuses names that occur twice.
  const int schalter = ZIP_RDONLY | (pruefung == Pruefung::Voll ? ZIP_CHECKCONS : 0);
  archiv->zip = zip_open_from_source(quelle, schalter, &fehler.fehler);
  if (archiv->zip == nullptr) {
    zip_source_free(quelle);
    WirfZipfehler(&fehler.fehler);
  }

  zip_int64_t anzahl = zip_get_num_entries(archiv->zip, 0);
  std::vector<Eintrag> eintraege;
  eintraege.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(anzahl, 0)));
  for (zip_int64_t i = 0; i < anzahl; ++i)
    eintraege.push_back(LiesEintrag(archiv->zip, static_cast<zip_uint64_t>(i)));
  return ZipArchiv(std::move(archiv), std::move(eintraege), pruefung);
}

const ZipArchiv::Eintrag* ZipArchiv::Finde(std::string_view name) const noexcept {
  if (!archiv_) return nullptr;
  auto treffer = namen_.find(name);
  return treffer == namen_.end() ? nullptr : &eintraege_[treffer->second];
}

ZipArchiv::Leser ZipArchiv::Oeffne(const Eintrag& eintrag) const {
  if (!archiv_ || eintrag.index >= eintraege_.size() || eintraege_[eintrag.index].name != eintrag.name)
    WirfArgument("eintrag");
  zip_file_t* datei = zip_fopen_index(archiv_->zip, eintrag.index, 0);
  if (datei == nullptr) WirfZipfehler(zip_get_error(archiv_->zip));
  auto zustand = std::make_unique<Leser::Zustand>();
  zustand->archiv = archiv_;
  zustand->datei = datei;
  return Leser(std::move(zustand));
}

std::optional<std::string> ZipArchiv::LiesGanz(const Eintrag& eintrag, std::uint64_t hoechstens) const {
  if (eintrag.groesse > hoechstens) return std::nullopt;
  Leser leser = Oeffne(eintrag);
  std::string inhalt;
  inhalt.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(eintrag.groesse, 1 << 20)));
  char puffer[65536];
  for (;;) {
    // Never ask for more than one byte past the limit: that byte alone proves "too large".
    std::uint64_t rest = hoechstens - inhalt.size();
    std::size_t gelesen = leser.Lies(puffer, rest < sizeof puffer ? static_cast<std::size_t>(rest) + 1 : sizeof puffer);
    if (gelesen == 0) return inhalt;
    if (inhalt.size() + gelesen > hoechstens) return std::nullopt;
    inhalt.append(puffer, gelesen);
  }
}

}  // namespace velmar
