// Signed packages (".paket") as the launcher checks them: the payload, the
// content table "inhalt.json" listing every payload member with size and
// SHA-256, and "signatur.json" with the signer's certificates, the RSA
// signature (PKCS #1 v1.5, SHA-256) over the table's exact bytes and,
// optionally, a time stamp over that signature. The same payload signed with
// the same key gives the same bytes, unless a time stamp is added.
//
// What the launcher would refuse is refused here, with the reason: a member
// name its rules forbid, a reserved name, names that differ only in case, more
// members or bytes than it unpacks, a key that is no RSA key or does not belong
// to the certificate, a certificate without the code-signing usage.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Pakete/Paketinhalt.h"
#include "Global.Zertifikate/OpenSsl.h"
#include "Plattform/Fehlermeldung.h"
#include "Werkzeug/Nutzlast.h"
#include "Werkzeug/Zeitstempelung.h"

namespace velmar::werkzeug {

struct Signierer {
  zertifikate::Zertifikat Zertifikat;          // signs; needs the code-signing usage
  zertifikate::Schluessel Schluessel;          // its RSA key
  std::vector<zertifikate::Zertifikat> Kette;  // the rest of its chain, in order
  Zeitstempelung::Stempel Stempel;             // empty: no time stamp
};

struct Paketbauer {
  // Why the signer cannot sign packages the launcher accepts; none when it can.
  static Fehlermeldung PruefeSignierer(const Signierer& signierer);

  // The bytes of "inhalt.json" for the entries, in their order.
  static std::string Inhaltsverzeichnis(const std::vector<pakete::Paketeintrag>& eintraege);
  // The bytes of "signatur.json" for the table's bytes; nothing and the reason
  // when the time stamp cannot be had. The signer must have passed PruefeSignierer.
  static std::optional<std::string> Signaturdatei(std::string_view inhalt, const Signierer& signierer,
                                                  std::string& meldung);

  // Packs the files (sorted by path on the way) into the package, which is
  // replaced only once the new one is complete and reads back as written.
  // None on success, else the reason; input/output failures raise Fehler.
  static Fehlermeldung Baue(std::vector<Nutzdatei> dateien, const std::filesystem::path& paket,
                            const Signierer& signierer);
  // Packs every file below the folder.
  static Fehlermeldung AusOrdner(const std::filesystem::path& ordner, const std::filesystem::path& paket,
                                 const Signierer& signierer);
};

}  // namespace velmar::werkzeug
