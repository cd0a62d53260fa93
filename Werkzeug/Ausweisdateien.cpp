/*
 * Turns files the maker names into OpenSSL certificates and keys. Reading starts in LiesKlein,
 * which fetches the bounded bytes; LiesZertifikate then tells PEM from DER and collects what it
 * can parse, and LiesZertifikat narrows that to a single one. A problem with the file comes back
 * as an empty optional with the reason in `meldung`, which is left untouched on success. Errors
 * other than input/output or access leave as exceptions.
 */
#include "Werkzeug/Ausweisdateien.h"

#include <openssl/pem.h>

#include <system_error>

#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"

namespace velmar::werkzeug {

namespace fs = std::filesystem;
using zertifikate::Zertifikatsbauer;

namespace {

std::string Genannt(const fs::path& datei) { return text::Zitat(dateien::Utf8(datei)); }

bool IstPem(std::string_view bytes) { return bytes.find("-----BEGIN ") != std::string_view::npos; }

}  // namespace

std::optional<std::string> Ausweisdateien::LiesKlein(const fs::path& datei, std::string_view was,
                                                     std::string& meldung) {
  if (!dateien::Vorhanden(datei, dateien::Verweise::Folgen)) {
    meldung = std::string(was) + " " + Genannt(datei) + " gibt es nicht.";
    return std::nullopt;
  }
  if (!dateien::IstDatei(datei)) {
    meldung = std::string(was) + " " + Genannt(datei) + " ist keine Datei.";
    return std::nullopt;
  }
  try {
    // Nothing comes back when the file exceeds the bound of 1048576 bytes; a failed read throws
    // instead, so the two get different messages.
    std::optional<std::string> bytes = dateien::LiesTextBegrenzt(datei, HoechstBytes);
    if (!bytes) meldung = std::string(was) + " " + Genannt(datei) + " ist zu gross.";
    return bytes;
  } catch (const Fehler& f) {
    if (!f.IstEinAusgabeOderZugriff()) throw;
    meldung = std::string(was) + " " + Genannt(datei) + " lässt sich nicht lesen: " + f.what();
    return std::nullopt;
  }
}

std::optional<std::vector<Zertifikat>> Ausweisdateien::LiesZertifikate(const fs::path& datei,
                                                                       std::string& meldung) {
  const std::optional<std::string> bytes = LiesKlein(datei, "Das Zertifikat", meldung);
  if (!bytes) return std::nullopt;
  std::vector<Zertifikat> zertifikate;
  if (!IstPem(*bytes)) {
    // A failed parse leaves the list empty, and the check after both branches reports it.
    if (std::optional<Zertifikat> einzeln = Zertifikatsbauer::AusDer(*bytes)) zertifikate.push_back(*einzeln);
  } else {
    // The BIO reads straight from `bytes` without copying, so `bytes` must outlive it. The cast to
    // int cannot overflow because LiesKlein caps the length at 1 MiB.
    zertifikate::BioZeiger bio(BIO_new_mem_buf(bytes->data(), static_cast<int>(bytes->size())));
    if (!bio) zertifikate::WirfOpenSsl("BIO_new_mem_buf");
    while (X509* gelesen = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
      zertifikate.push_back(zertifikate::Teile(zertifikate::X509Zeiger(gelesen)));
    // The end of the text also leaves an error behind.
    static_cast<void>(zertifikate::OpenSslFehlertext());
  }
  if (zertifikate.empty()) {
    meldung = "Die Datei " + Genannt(datei) + " enthält kein lesbares Zertifikat (PEM oder DER).";
    return std::nullopt;
  }
  return zertifikate;
}

std::optional<Zertifikat> Ausweisdateien::LiesZertifikat(const fs::path& datei, std::string& meldung) {
  std::optional<std::vector<Zertifikat>> zertifikate = LiesZertifikate(datei, meldung);
  if (!zertifikate) return std::nullopt;
  // Zero cannot occur here, since LiesZertifikate refuses an empty list; a file with two or more
  // ends here.
  if (zertifikate->size() != 1) {
    meldung =
        "Die Datei " + Genannt(datei) + " enthält mehr als ein Zertifikat; hier gehört genau eines hinein.";
    return std::nullopt;
  }
  return zertifikate->front();
}

std::optional<Schluessel> Ausweisdateien::LiesSchluessel(const fs::path& datei, std::string& meldung) {
  const std::optional<std::string> bytes = LiesKlein(datei, "Der Schlüssel", meldung);
  if (!bytes) return std::nullopt;
  // The word stands in both PEM forms of an encrypted key, in the BEGIN line or in the Proc-Type
  // header. Looking for it before parsing gives the maker the real reason instead of the general
  // message below.
  if (bytes->find("ENCRYPTED") != std::string::npos) {
    meldung =
        "Der Schlüssel " + Genannt(datei) + " ist verschlüsselt; das Werkzeug braucht ihn unverschlüsselt.";
    return std::nullopt;
  }
  std::optional<Schluessel> schluessel = Zertifikatsbauer::LiesSchluessel(*bytes);
  static_cast<void>(zertifikate::OpenSslFehlertext());
  if (!schluessel) meldung = "Die Datei " + Genannt(datei) + " enthält keinen lesbaren privaten Schlüssel.";
  return schluessel;
}

}  // namespace velmar::werkzeug
