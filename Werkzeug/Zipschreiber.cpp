#include "Werkzeug/Zipschreiber.h"

#include <zip.h>

#include <exception>
#include <new>

#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"

namespace velmar::werkzeug {

namespace {

// libzip's message, with the kind of the system error underneath it.
[[noreturn]] void WirfZipfehler(zip_error_t* fehler, std::string_view was) {
  if (zip_error_code_zip(fehler) == ZIP_ER_MEMORY) throw std::bad_alloc();
  const int system = zip_error_code_system(fehler);
  const Fehlerart art =
      zip_error_system_type(fehler) == ZIP_ET_SYS && system != 0 ? ArtVon(system) : Fehlerart::EinAusgabe;
  throw Fehler(art, std::string(was) + ": " + zip_error_strerror(fehler));
}

// A member's file, opened through the file layer only when libzip comes to read
// it: libzip's own file source would open the path in the plain form, which on
// Windows ends at MAX_PATH. The first failure is kept for Schliesse to raise as it is.
struct Dateiquelle {
  std::filesystem::path datei;
  std::exception_ptr* erste;
  dateien::Deskriptor offen;
  zip_error_t fehler;
};

zip_int64_t Befolge(void* zustand, void* daten, zip_uint64_t laenge, zip_source_cmd_t befehl) {
  auto* quelle = static_cast<Dateiquelle*>(zustand);
  try {
    switch (befehl) {
      case ZIP_SOURCE_OPEN:
        quelle->offen = dateien::OeffneZumLesen(quelle->datei);
        return 0;
      case ZIP_SOURCE_READ:
        return static_cast<zip_int64_t>(quelle->offen.Lies(daten, static_cast<std::size_t>(laenge), quelle->datei));
      case ZIP_SOURCE_CLOSE:
        quelle->offen.Schliesse(quelle->datei);
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(daten);
        zip_stat_init(stat);
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&quelle->fehler, daten, laenge);
      case ZIP_SOURCE_FREE:
        zip_error_fini(&quelle->fehler);
        delete quelle;
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      default:
        zip_error_set(&quelle->fehler, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  } catch (...) {
    if (!*quelle->erste) *quelle->erste = std::current_exception();
    zip_error_set(&quelle->fehler, ZIP_ER_READ, 0);
    return -1;
  }
}

}  // namespace

Zipschreiber::Zipschreiber(const std::filesystem::path& ziel) : ziel_(ziel) {
  int code = 0;
  // libzip takes the name as UTF-8 on every system.
  archiv_ = zip_open(dateien::Utf8(ziel_).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  // zip_open leaves no archive to ask, only a code, so an error object is built by hand.
  // WirfZipfehler copies its text before the catch block releases it.
  if (archiv_ == nullptr) {
    zip_error_t fehler;
    zip_error_init_with_code(&fehler, code);
    try {
      WirfZipfehler(&fehler, "Anlegen von „" + dateien::Utf8(ziel_) + "“");
    } catch (...) {
      zip_error_fini(&fehler);
      throw;
    }
  }
}

Zipschreiber::~Zipschreiber() {
  if (archiv_ != nullptr) zip_discard(archiv_);
}

void Zipschreiber::Fuege(std::string_view name, zip_source* quelle, bool ausfuehrbar) {
  const std::string n(name);
  if (quelle == nullptr) WirfZipfehler(zip_get_error(archiv_), "Eintrag „" + n + "“");
  const zip_int64_t index = zip_file_add(archiv_, n.c_str(), quelle, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // libzip takes over the source only when the add succeeds, so it is freed here and not on a
    // failure further down.
    zip_source_free(quelle);
    WirfZipfehler(zip_get_error(archiv_), "Eintrag „" + n + "“");
  }
  const zip_uint64_t i = static_cast<zip_uint64_t>(index);
  // The Unix mode in the upper half of the external attributes: a regular file (0100000).
  const zip_uint32_t modus = 0100000 | (ausfuehrbar ? 0755 : 0644);
  // For an executable member `modus` is 0100755, or 0x81ED, which the shift turns into 0x81ED0000.
  if (zip_file_set_dostime(archiv_, i, DosZeit, DosDatum, 0) != 0 ||
      zip_file_set_external_attributes(archiv_, i, 0, ZIP_OPSYS_UNIX, modus << 16) != 0 ||
      zip_set_file_compression(archiv_, i, ZIP_CM_DEFLATE, 9) != 0)
    WirfZipfehler(zip_get_error(archiv_), "Eintrag „" + n + "“");
}

void Zipschreiber::Bytes(std::string_view name, std::string inhalt, bool ausfuehrbar) {
  // libzip gets a bare pointer into this string; a deque leaves its elements in place as it grows,
  // which a vector would not.
  const std::string& daten = puffer_.emplace_back(std::move(inhalt));
  Fuege(name, zip_source_buffer(archiv_, daten.data(), daten.size(), 0), ausfuehrbar);
}

void Zipschreiber::Datei(std::string_view name, const std::filesystem::path& datei, bool ausfuehrbar) {
  auto* quelle = new Dateiquelle{datei, &ausnahme_, {}, {}};
  zip_error_init(&quelle->fehler);
  zip_source* zquelle = zip_source_function(archiv_, &Befolge, quelle);
  if (zquelle == nullptr) {
    zip_error_fini(&quelle->fehler);
    delete quelle;
  }
  Fuege(name, zquelle, ausfuehrbar);
}

void Zipschreiber::Schliesse() {
  if (archiv_ == nullptr) throw Fehler(Fehlerart::UngueltigeOperation, "Das Archiv ist schon geschlossen.");
  if (zip_get_num_entries(archiv_, 0) == 0) WirfArgument("Eintraege");
  if (zip_close(archiv_) != 0) {
    if (ausnahme_) std::rethrow_exception(ausnahme_);
    WirfZipfehler(zip_get_error(archiv_), "Schreiben von „" + dateien::Utf8(ziel_) + "“");
  }
  archiv_ = nullptr;
  puffer_.clear();
}

}  // namespace velmar::werkzeug
