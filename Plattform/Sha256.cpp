/*
 * Computes SHA-256 digests through OpenSSL's EVP interface, from bytes fed in or from a file. The
 * constructor starts the digest, Fuege adds bytes in order and HexText finishes it once. The file
 * variants share one loop that reads a piece, feeds it and ends at a read of 0 bytes; they differ
 * in whether a read moves the file's position or names an offset.
 */
#include "Plattform/Sha256.h"

#include <openssl/evp.h>

#include <algorithm>

#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Text.h"

namespace velmar {

namespace {

[[noreturn]] void Scheitere(const char* meldung) { throw Fehler(Fehlerart::UngueltigeOperation, meldung); }

}  // namespace

struct Sha256::Kontext {
  EVP_MD_CTX* evp = EVP_MD_CTX_new();
};

void Sha256::Freigabe::operator()(Kontext* kontext) const noexcept {
  EVP_MD_CTX_free(kontext->evp);
  delete kontext;
}

// kontext_ already owns the context when this throws, so Freigabe still runs; EVP_MD_CTX_free
// accepts a null evp.
Sha256::Sha256() : kontext_(new Kontext) {
  if (kontext_->evp == nullptr || EVP_DigestInit_ex(kontext_->evp, EVP_sha256(), nullptr) != 1)
    Scheitere("SHA-256 ist nicht verfügbar.");
}

void Sha256::Fuege(const void* daten, std::size_t laenge) {
  if (fertig_ || EVP_DigestUpdate(kontext_->evp, daten, laenge) != 1)
    Scheitere("SHA-256 ist fehlgeschlagen.");
}

std::string Sha256::HexText() {
  unsigned char wert[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  if (fertig_ || EVP_DigestFinal_ex(kontext_->evp, wert, &laenge) != 1)
    Scheitere("SHA-256 ist fehlgeschlagen.");
  // Set only once the digest is taken; from then on Fuege and HexText throw before they touch the
  // finished context.
  fertig_ = true;
  return text::Hex(std::string_view(reinterpret_cast<const char*>(wert), laenge));
}

std::string Sha256::VonDatei(const std::filesystem::path& datei, std::stop_token abbruch) {
  return VonDatei(dateien::OeffneZumLesen(datei), datei, std::move(abbruch));
}

namespace {

// Reads the file piece by piece through `lies` (the bytes at an offset, 0 at the end).
template <class Lies>
std::string HashStueckweise(std::uint64_t laenge, const std::stop_token& abbruch, Lies&& lies) {
  // Large enough that reading costs nothing beside hashing, small enough to stay out of
  // the memory budget; a small file gets a small buffer (versions hold thousands).
  constexpr std::uint64_t Stueck = 1024 * 1024;
  // The extra byte leaves room beyond a small file's end: 10,000 bytes get a buffer of 10,001, an
  // empty file gets 4096, 5 MiB get the cap of 1 MiB. The length picks only the buffer, never
  // where reading stops.
  const auto groesse = static_cast<std::size_t>(std::clamp<std::uint64_t>(laenge + 1, 4096, Stueck));
  const auto puffer = std::make_unique_for_overwrite<char[]>(groesse);
  Sha256 hasher;
  for (std::uint64_t stelle = 0;;) {
    if (abbruch.stop_requested()) WirfAbbruch();
    const std::size_t gelesen = lies(stelle, puffer.get(), groesse);
    if (gelesen == 0) return hasher.HexText();
    hasher.Fuege(puffer.get(), gelesen);
    stelle += gelesen;
  }
}

}  // namespace

std::string Sha256::VonDatei(const dateien::Deskriptor& d, const std::filesystem::path& datei,
                             std::stop_token abbruch) {
  // The offset goes unused: Lies carries on from the descriptor's own position.
  return HashStueckweise(d.Groesse(datei), abbruch, [&](std::uint64_t, char* ziel, std::size_t anzahl) {
    return d.Lies(ziel, anzahl, datei);
  });
}

std::string Sha256::VonGanzerDatei(const dateien::Deskriptor& d, const std::filesystem::path& datei,
                                   std::stop_token abbruch) {
  return HashStueckweise(d.Groesse(datei), abbruch, [&](std::uint64_t stelle, char* ziel, std::size_t anzahl) {
    return d.LiesAn(stelle, ziel, anzahl, datei);
  });
}

}  // namespace velmar
