/*
 * Moves OpenSSL objects between sole and shared ownership, copies out what a memory BIO collected,
 * and turns OpenSSL's error queue into exceptions. WirfOpenSsl drains the queue through
 * OpenSslFehlertext, so an error is reported once and does not reappear in the text of a later
 * failure.
 */
#include "Global.Zertifikate/OpenSsl.h"

#include <openssl/err.h>

#include "Plattform/Fehler.h"

namespace velmar::zertifikate {

Zertifikat Teile(X509Zeiger zertifikat) { return Zertifikat(zertifikat.release(), X509_free); }

Schluessel Teile(SchluesselZeiger schluessel) { return Schluessel(schluessel.release(), EVP_PKEY_free); }

X509Zeiger Mitbesitz(X509* zertifikat) {
  if (zertifikat == nullptr) return nullptr;
  X509_up_ref(zertifikat);
  return X509Zeiger(zertifikat);
}

BioZeiger NeuerSpeicherBio() {
  BioZeiger bio(BIO_new(BIO_s_mem()));
  if (!bio) WirfOpenSsl("BIO_new");
  return bio;
}

std::string BioInhalt(BIO* bio) {
  char* daten = nullptr;
  long laenge = BIO_get_mem_data(bio, &daten);
  return std::string(daten, static_cast<std::size_t>(laenge));
}

std::string GrosseEndeBytes(std::uint64_t zahl) {
  std::string bytes;
  // The body runs before the test, so 0 still yields one zero byte. For 0x1234, 0x34 goes in first
  // and 0x12 is then put in front of it.
  do {
    bytes.insert(bytes.begin(), static_cast<char>(zahl & 0xFF));
    zahl >>= 8;
  } while (zahl != 0);
  return bytes;
}

std::string OpenSslFehlertext() {
  std::string text;
  while (unsigned long code = ERR_get_error()) {
    char puffer[256];
    ERR_error_string_n(code, puffer, sizeof puffer);
    if (!text.empty()) text += "; ";
    text += puffer;
  }
  return text;
}

void WirfOpenSsl(std::string_view was) {
  std::string text = OpenSslFehlertext();
  throw Fehler(Fehlerart::UngueltigeOperation, std::string(was) + (text.empty() ? "" : ": " + text));
}

}  // namespace velmar::zertifikate
