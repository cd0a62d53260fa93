/*
 * Collects members in a libzip archive that is written only at the end. The constructor opens it,
 * Bytes and Datei each make a source and pass it to Fuege, and Schliesse writes everything and
 * gives the archive up. Until then the sources refer to `puffer_` or to files on disk, so both
 * must last.
 */
#include "Werkzeug/Zipschreiber.h"

#include <zip.h>

#include <new>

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
  Fuege(name, zip_source_file(archiv_, dateien::Utf8(datei).c_str(), 0, -1), ausfuehrbar);
}

void Zipschreiber::Schliesse() {
  if (archiv_ == nullptr) throw Fehler(Fehlerart::UngueltigeOperation, "Das Archiv ist schon geschlossen.");
  // libzip leaves no file behind for an archive without entries, so that case is refused first.
  if (zip_get_num_entries(archiv_, 0) == 0) WirfArgument("Eintraege");
  // A failed zip_close leaves the archive open for the destructor to discard. Success frees it, so
  // the pointer is cleared to prevent a second release.
  if (zip_close(archiv_) != 0)
    WirfZipfehler(zip_get_error(archiv_), "Schreiben von „" + dateien::Utf8(ziel_) + "“");
  archiv_ = nullptr;
  puffer_.clear();
}

}  // namespace velmar::werkzeug
