#include "Plattform/ZipArchiv.h"

#include "Plattform/Deskriptor.h"
#include "Plattform/Dateistrom.h"
#include "Plattform/Fehler.h"
#include "Plattform/Text.h"

#include <zip.h>

#include <stdio.h>

#include <algorithm>
#include <unordered_set>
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

// ---- The frame: the end record read before the central directory ----

constexpr std::uint32_t LokalerKopf = 0x04034b50;
constexpr std::uint32_t Zentraleintrag = 0x02014b50;
constexpr std::uint32_t Endsatz = 0x06054b50;
constexpr std::uint32_t Endsatz64 = 0x06064b50;
constexpr std::uint32_t Endsatz64Verweis = 0x07064b50;
constexpr std::size_t EndsatzLaenge = 22;
constexpr std::size_t Endsatz64Laenge = 56;
constexpr std::size_t VerweisLaenge = 20;
constexpr std::size_t ZentraleintragLaenge = 46;
constexpr std::size_t HoechstKommentar = 0xFFFF;

std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const unsigned char* p) { return Le16(p) | static_cast<std::uint32_t>(Le16(p + 2)) << 16; }
std::uint64_t Le64(const unsigned char* p) { return Le32(p) | static_cast<std::uint64_t>(Le32(p + 4)) << 32; }

[[noreturn]] void WirfFremd() {
  throw ZipArchiv::Abgewiesen(ZipArchiv::Abgewiesen::Grund::FremdeDaten,
                              "Vor oder nach dem Archiv stehen Daten, die nicht zu ihm gehören.");
}

// The first name of the archive that occurs twice; a refusal that names it.
[[noreturn]] void WirfDoppelt(const ZipArchiv& archiv) {
  std::unordered_set<std::string_view> gesehen;
  std::string_view doppelt;
  for (const ZipArchiv::Eintrag& eintrag : archiv.Eintraege()) {
    if (!gesehen.insert(eintrag.name).second) {
      doppelt = eintrag.name;
      break;
    }
  }
  throw ZipArchiv::Abgewiesen(ZipArchiv::Abgewiesen::Grund::DoppelterName,
                              text::Zitat(text::Gekuerzt(doppelt, 60)) + " steht doppelt im Paket.");
}

[[noreturn]] void WirfKaputt(std::string_view was) { throw Fehler(Fehlerart::UngueltigeDaten, std::string(was)); }

// Exactly `anzahl` bytes at `stelle`; false when the file ends before.
bool LiesAn(FILE* strom, std::uint64_t stelle, unsigned char* ziel, std::size_t anzahl) {
  if (::fseeko(strom, static_cast<off_t>(stelle), SEEK_SET) != 0) WirfSystemfehler(errno, "Lesen des Archivs");
  const std::size_t gelesen = std::fread(ziel, 1, anzahl, strom);
  if (gelesen < anzahl && std::ferror(strom)) WirfSystemfehler(errno != 0 ? errno : EIO, "Lesen des Archivs");
  return gelesen == anzahl;
}

// What the end record declares.
struct Rahmen {
  std::uint64_t eintraege = 0;
  std::uint64_t verzeichnisBytes = 0;
  std::string kommentar;
};

// Reads the frame of the archive from its end, without reading its central
// directory; nothing when the file has no end record at all (then it is no ZIP
// archive, and the reader says so in its own words).
std::optional<Rahmen> LiesRahmen(FILE* strom, const ZipArchiv::Grenzen& grenzen) {
  if (::fseeko(strom, 0, SEEK_END) != 0) WirfSystemfehler(errno, "Lesen des Archivs");
  const off_t ende = ::ftello(strom);
  if (ende < 0) WirfSystemfehler(errno, "Lesen des Archivs");
  const auto laenge = static_cast<std::uint64_t>(ende);
  if (laenge < EndsatzLaenge) return std::nullopt;

  // The end record and its comment are the last bytes of the file; a comment is
  // at most 65535 bytes long.
  const std::uint64_t schwanzLaenge = std::min<std::uint64_t>(laenge, EndsatzLaenge + HoechstKommentar);
  const std::uint64_t schwanzAnfang = laenge - schwanzLaenge;
  std::vector<unsigned char> schwanz(static_cast<std::size_t>(schwanzLaenge));
  if (!LiesAn(strom, schwanzAnfang, schwanz.data(), schwanz.size())) WirfKaputt("Das Archiv ist abgeschnitten.");

  // Every end record that reaches the end of the file with its comment, and
  // whether there is any at all.
  std::optional<std::size_t> gefunden;
  bool irgendeiner = false;
  for (std::size_t i = 0; i + EndsatzLaenge <= schwanz.size(); ++i) {
    if (Le32(&schwanz[i]) != Endsatz) continue;
    irgendeiner = true;
    if (i + EndsatzLaenge + Le16(&schwanz[i + 20]) != schwanz.size()) continue;
    if (gefunden) WirfFremd();  // a second archive in the comment of the first
    gefunden = i;
  }
  if (!gefunden) {
    if (irgendeiner) WirfFremd();  // bytes after the end record and its comment
    return std::nullopt;
  }
  const unsigned char* satz = &schwanz[*gefunden];
  const std::uint64_t satzStelle = schwanzAnfang + *gefunden;
  Rahmen rahmen;
  rahmen.kommentar.assign(reinterpret_cast<const char*>(satz + EndsatzLaenge), Le16(satz + 20));
  // A comment that holds an end record could be taken for the archive's own.
  if (rahmen.kommentar.find("PK\x05\x06") != std::string::npos) WirfFremd();
  if (Le16(satz + 4) != 0 || Le16(satz + 6) != 0 || Le16(satz + 8) != Le16(satz + 10))
    WirfKaputt("Archive über mehrere Datenträger werden nicht gelesen.");

  rahmen.eintraege = Le16(satz + 10);
  rahmen.verzeichnisBytes = Le32(satz + 12);
  std::uint64_t verzeichnisAnfang = Le32(satz + 16);
  // Where the central directory must end: at the end record, or at the ZIP64 end
  // record that the locator straight before it names.
  std::uint64_t verzeichnisEnde = satzStelle;
  if (satzStelle >= VerweisLaenge) {
    unsigned char verweis[VerweisLaenge];
    if (LiesAn(strom, satzStelle - VerweisLaenge, verweis, sizeof verweis) && Le32(verweis) == Endsatz64Verweis) {
      const std::uint64_t stelle64 = Le64(verweis + 8);
      unsigned char satz64[Endsatz64Laenge];
      if (stelle64 > satzStelle - VerweisLaenge || !LiesAn(strom, stelle64, satz64, sizeof satz64) ||
          Le32(satz64) != Endsatz64)
        WirfKaputt("Der ZIP64-Endsatz fehlt.");
      if (stelle64 + 12 + Le64(satz64 + 4) != satzStelle - VerweisLaenge) WirfFremd();
      const std::uint64_t eintraege64 = Le64(satz64 + 32);
      if (Le64(satz64 + 24) != eintraege64 || Le32(satz64 + 16) != 0 || Le32(satz64 + 20) != 0)
        WirfKaputt("Archive über mehrere Datenträger werden nicht gelesen.");
      // The short record's fields, where they are not the mark "see ZIP64", must agree.
      if ((rahmen.eintraege != 0xFFFF && rahmen.eintraege != eintraege64) ||
          (rahmen.verzeichnisBytes != 0xFFFFFFFF && rahmen.verzeichnisBytes != Le64(satz64 + 40)) ||
          (verzeichnisAnfang != 0xFFFFFFFF && verzeichnisAnfang != Le64(satz64 + 48)))
        WirfKaputt("Die beiden Endsätze des Archivs widersprechen sich.");
      rahmen.eintraege = eintraege64;
      rahmen.verzeichnisBytes = Le64(satz64 + 40);
      verzeichnisAnfang = Le64(satz64 + 48);
      verzeichnisEnde = stelle64;
    }
  }

  // The bounds, before a byte of the directory is read.
  if (rahmen.eintraege > grenzen.eintraege)
    throw ZipArchiv::Abgewiesen(ZipArchiv::Abgewiesen::Grund::ZuVieleEintraege,
                                "Das Archiv hat mehr als " + std::to_string(grenzen.eintraege) + " Einträge.");
  if (rahmen.verzeichnisBytes > grenzen.verzeichnisBytes)
    throw ZipArchiv::Abgewiesen(ZipArchiv::Abgewiesen::Grund::ZuGrossesVerzeichnis,
                                "Das zentrale Verzeichnis des Archivs ist zu gross.");

  // Nothing between the directory and the end record; the directory inside the file.
  if (verzeichnisAnfang > verzeichnisEnde || rahmen.verzeichnisBytes > verzeichnisEnde - verzeichnisAnfang)
    WirfKaputt("Das zentrale Verzeichnis liegt nicht vor dem Endsatz.");
  if (verzeichnisAnfang + rahmen.verzeichnisBytes != verzeichnisEnde) WirfFremd();

  // Nothing before the first member: it begins at offset 0, and so does its
  // local header. An archive without members is its end record alone.
  if (rahmen.eintraege == 0) {
    if (verzeichnisAnfang != 0 || rahmen.verzeichnisBytes != 0) WirfFremd();
    return rahmen;
  }
  unsigned char anfang[4];
  if (!LiesAn(strom, 0, anfang, sizeof anfang) || Le32(anfang) != LokalerKopf) WirfFremd();
  unsigned char erster[ZentraleintragLaenge];
  if (rahmen.verzeichnisBytes < ZentraleintragLaenge || !LiesAn(strom, verzeichnisAnfang, erster, sizeof erster) ||
      Le32(erster) != Zentraleintrag)
    WirfKaputt("Das zentrale Verzeichnis ist beschädigt.");
  std::uint64_t versatz = Le32(erster + 42);
  if (versatz == 0xFFFFFFFF) {
    // The offset is in the ZIP64 extra field, after the sizes that are marked there too.
    const std::size_t nameLaenge = Le16(erster + 28), extraLaenge = Le16(erster + 30);
    std::vector<unsigned char> extra(extraLaenge);
    if (ZentraleintragLaenge + nameLaenge + extraLaenge > rahmen.verzeichnisBytes ||
        !LiesAn(strom, verzeichnisAnfang + ZentraleintragLaenge + nameLaenge, extra.data(), extra.size()))
      WirfKaputt("Das zentrale Verzeichnis ist beschädigt.");
    bool zip64 = false;
    for (std::size_t i = 0; i + 4 <= extra.size();) {
      const std::size_t feldLaenge = Le16(&extra[i + 2]);
      if (i + 4 + feldLaenge > extra.size()) break;
      if (Le16(&extra[i]) == 0x0001) {
        std::size_t stelle = i + 4;
        if (Le32(erster + 24) == 0xFFFFFFFF) stelle += 8;
        if (Le32(erster + 20) == 0xFFFFFFFF) stelle += 8;
        if (stelle + 8 > i + 4 + feldLaenge) break;
        versatz = Le64(&extra[stelle]);
        zip64 = true;
        break;
      }
      i += 4 + feldLaenge;
    }
    if (!zip64) WirfKaputt("Das zentrale Verzeichnis ist beschädigt.");
  }
  if (versatz != 0) WirfFremd();
  return rahmen;
}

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

ZipArchiv ZipArchiv::Oeffne(const std::filesystem::path& datei, Pruefung pruefung, Grenzen grenzen) {
  // Our own descriptor: refuses what is not a regular file without blocking and
  // is closed on exec, so no product process inherits the package.
  return AusDatei(dateien::OeffneZumLesen(datei), Bei("Öffnen", datei), pruefung, grenzen);
}

ZipArchiv ZipArchiv::Oeffne(const dateien::Deskriptor& datei, Pruefung pruefung, Grenzen grenzen) {
  if (!datei.Offen()) WirfArgument("datei");
  return AusDatei(dateien::Verdopple(datei, "Öffnen des Pakets"), "Öffnen des Pakets", pruefung, grenzen);
}

ZipArchiv ZipArchiv::AusDatei(dateien::Deskriptor datei, std::string_view oeffnen, Pruefung pruefung,
                              Grenzen grenzen) {
  // The full check refuses a name that occurs twice without saying which: a second
  // look through this copy finds it for the message.
  dateien::Deskriptor zweiterBlick;
  if (pruefung == Pruefung::Voll) zweiterBlick = dateien::Verdopple(datei, oeffnen);
  FILE* strom = dateien::AlsStrom(std::move(datei), oeffnen);  // the stream owns it now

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

  const std::optional<Rahmen> rahmen = LiesRahmen(strom, grenzen);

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
    if (zip_error_code_zip(&fehler.fehler) == ZIP_ER_EXISTS && zweiterBlick.Offen()) {
      zweiterBlick.ZumAnfang("des Pakets");
      WirfDoppelt(AusDatei(std::move(zweiterBlick), oeffnen, Pruefung::NurVerzeichnis, grenzen));
    }
    WirfZipfehler(&fehler.fehler);
  }

  // The reader must have taken the very end record the frame was read from.
  zip_int64_t anzahl = zip_get_num_entries(archiv->zip, 0);
  int kommentarLaenge = 0;
  const char* kommentar = zip_get_archive_comment(archiv->zip, &kommentarLaenge, ZIP_FL_ENC_RAW);
  const std::string_view gelesenerKommentar(kommentar != nullptr ? kommentar : "",
                                            kommentar != nullptr ? static_cast<std::size_t>(kommentarLaenge) : 0);
  if (!rahmen || anzahl < 0 || static_cast<std::uint64_t>(anzahl) != rahmen->eintraege ||
      gelesenerKommentar != rahmen->kommentar)
    WirfFremd();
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
