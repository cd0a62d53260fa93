// The package signature check: decides whether a package comes from a trusted
// publisher and is complete and unaltered. "signatur.json" carries the
// publisher's certificates, an RSA signature (PKCS #1 v1.5, SHA-256) over the
// exact bytes of "inhalt.json" and optionally an RFC 3161 time stamp over that
// signature; the check verifies the signature, the code-signing usage, the time
// stamp, both chains up to the trust set's roots (with revocation), and only
// then unpacks and hashes the payload and compares it with the content table.
//
// Every outcome is a Pruefergebnis: nothing a package file can contain makes
// Pruefe raise, and a defect inside the check refuses the package ("Das Paket
// lässt sich nicht prüfen ({art}).") rather than letting it through. Only a
// missing or unfit argument raises. The check keeps no state; it may run on
// several threads at once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Pakete/Paketinhalt.h"
#include "Global.Pakete/Pruefergebnis.h"
#include "Global.Pakete/Vertrauen.h"
#include "Global.Zertifikate/OpenSsl.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehlermeldung.h"
#include "Plattform/ZipArchiv.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::pakete {

class Sperrlisten;

struct Paketsignatur {
  static constexpr std::size_t HoechstSignaturBytes = 1'048'576;
  static constexpr std::size_t HoechstZertifikate = 10;
  static constexpr std::string_view KetteDesHerausgebers = "Die Kette des Herausgebers";
  static constexpr std::string_view KetteDerZeitstempelstelle = "Die Kette der Zeitstempelstelle";

  // "signatur.json" as read.
  struct Signaturdatei {
    std::vector<Zertifikat> Zertifikate;    // in file order; the first one signed
    std::string Wert;                       // the signature value
    std::optional<std::string> Zeitstempel; // the token's bytes, when "zeitstempel" is a string
  };

  // Yields the archive's actual payload (Paketinhalt::Lies); run only once the
  // signature and both chains have passed.
  using Inhaltsleser = std::function<std::vector<Paketeintrag>()>;

  // The package file, opened for reading (others may read it meanwhile) and
  // closed again. A file that cannot be opened: "Die Datei lässt sich nicht
  // lesen: {meldung}".
  static Pruefergebnis Pruefe(const std::filesystem::path& paket, const Vertrauen& vertrauen);
  // A package file open for reading, which stays open. Not a ZIP archive, or a
  // damaged reserved member: "Das Paket ist kein gültiges ZIP: {meldung}"; a ZIP
  // archive with bytes before or after it (or a second archive in its comment):
  // "Das Paket enthält Daten ausserhalb des Archivs."; one whose end record
  // declares more entries than a package may hold: "Mehr als {n} Einträge.",
  // or a larger central directory than such a package needs: "Das zentrale
  // Verzeichnis des Pakets ist zu gross." — these before the central directory
  // is read. `zip` must be open. The reserved members are read after a look at
  // the central directory alone; the archive is opened with the full check
  // (local headers, names given twice) only once the signature and the chains
  // have passed, and its failures then give the same reason.
  static Pruefergebnis Pruefe(const dateien::Deskriptor& zip, const Vertrauen& vertrauen);
  // The same; a trustworthy result leaves in `gelesen` the archive, opened with
  // the full check, whose payload was read and compared, for unpacking exactly
  // what was checked. Any other result leaves it empty. With `ziel`, the payload
  // is written there while it is read (Entpackziel).
  static Pruefergebnis Pruefe(const dateien::Deskriptor& zip, const Vertrauen& vertrauen,
                              std::optional<ZipArchiv>& gelesen, aktualisierung::Entpackziel* ziel = nullptr);
  // An open archive: "signatur.json" (without it Unsigniert) and "inhalt.json",
  // each read up to 1 MiB. `zip` must have been opened with the full check
  // (ZipArchiv::Pruefung::Voll); the payload is read from it.
  static Pruefergebnis Pruefe(const ZipArchiv& zip, const Vertrauen& vertrauen);
  // The two reserved members' bytes and the payload reader. `inhaltLesen` is
  // required; a failure of invalid data from it is the reason of the refusal.
  static Pruefergebnis Pruefe(std::string_view inhalt, std::string_view signatur, const Inhaltsleser& inhaltLesen,
                              const Vertrauen& vertrauen);

  // Parses the bytes of "signatur.json"; nothing and the reason in `meldung`
  // when they do not hold a usable signature file. Never raises for content.
  static std::optional<Signaturdatei> LiesSignatur(std::string_view bytes, std::string& meldung);

  // The publisher's short name: the organisation name of the certificate's
  // subject (the last single-attribute name of that kind in the encoding),
  // normalised; nothing without one. `zertifikat` is required.
  static std::optional<std::string> Herausgeber(const Zertifikat& zertifikat);
  // The short-name form of a text: lower case, "a"-"z" and "0"-"9" kept, umlauts
  // and "ß" spelled out ("ae", "oe", "ue", "ss"), runs of space, "-", "." and "_"
  // one "-", everything else dropped, no "-" at either end ("Über Werk & Co. KG"
  // gives "ueber-werk-co-kg"). Nothing when no character is left.
  static std::optional<std::string> Normalisiere(std::string_view text);

  // The outcome of a chain validation.
  struct Kettenergebnis {
    Fehlermeldung Meldung;         // why the chain is refused; none when it is good
    bool SperreUnbekannt = false;  // some certificate's revocation stayed undetermined
  };

  // Validates the chain of `ende` up to a root of the trust set at the time
  // `zeit`, offering `weitere` (in any order, `ende` may be among them) for the
  // chain: RFC 5280 path validation with exactly the trust set's roots as
  // anchors, no downloads and no revocation checks inside; then the chain must
  // end byte for byte at one of the roots, and every certificate but the root is
  // looked up in its issuer's revocation lists (as they stand now, whatever
  // `zeit`). Every message begins with `wer`. Raises nothing for bad
  // certificates; `ende` and the elements of `weitere` are required.
  static Kettenergebnis Kette(const Zertifikat& ende, const std::vector<Zertifikat>& weitere,
                              const Vertrauen& vertrauen, const Zeitpunkt& zeit, std::string_view wer);
  // The same with a given revocation-list service instead of the shared one.
  static Kettenergebnis Kette(const Zertifikat& ende, const std::vector<Zertifikat>& weitere,
                              const Vertrauen& vertrauen, const Zeitpunkt& zeit, std::string_view wer,
                              Sperrlisten& sperrlisten);

  // True when the certificate's first extended-key-usage extension lists the
  // dotted identifier exactly; false without the extension. `zertifikat` is
  // required.
  static bool HatVerwendung(const Zertifikat& zertifikat, std::string_view oid);
};

}  // namespace velmar::pakete
