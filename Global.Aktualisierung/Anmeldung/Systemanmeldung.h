// Registers a product with the desktop of the current user, and removes it again.
// Windows: file types, URL schemes and the uninstall entry in the user's registry
// only (never machine-wide, no administrator rights). Linux: file types as a shared MIME-info package below the user's data folder, and
// the launcher as the handler of its URL scheme "velmar" through a hidden desktop
// entry and the user's "mimeapps.list". No external tool runs: the desktop picks
// the files up by itself. Input/output errors reach the caller; removing what is
// already gone is no error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Aktualisierung/Anmeldung/Deinstallationseintrag.h"
#include "Global.Aktualisierung/Anmeldung/Dateityp.h"
#include "Global.Aktualisierung/Anmeldung/Systemorte.h"

namespace velmar::aktualisierung {

struct Systemanmeldung {
  // A "mimeapps.list" larger than this is not edited (it is no file a desktop wrote).
  static constexpr std::uintmax_t MimeappsHoechstens = 16 * 1024 * 1024;

  // ---- Windows (below HKEY_CURRENT_USER; `klassen` is the path of file types and
  // schemes, `deinstallation` that of uninstall entries) ----

  // For each file type the ProgID "{praefix}.{endung}" with description, icon and open
  // command, offered for ".{endung}" under "OpenWithProgids". It becomes the
  // extension's default only where neither the user nor, for the standard classes
  // path, the machine has one.
  static void DateitypenWindows(std::string_view befehl, std::string_view symbol, std::string_view praefix,
                                const std::vector<Dateityp>& dateitypen, std::string_view klassen);
  // Deletes the ProgIDs and what points to them; the extension keys and other
  // programs' entries stay.
  static void DateitypenWindowsEntfernen(std::string_view praefix, const std::vector<Dateityp>& dateitypen,
                                         std::string_view klassen);
  // True when `klassen` is the standard "Software\Classes" and the machine gives
  // ".{endung}" a default program.
  static bool HatSystemvorgabe(std::string_view klassen, std::string_view endung);
  // The URL scheme opening the program: without a command `"{programm}" "%1"`, without
  // an icon `"{programm}",0`.
  static void SchemaWindows(std::string_view programm, std::string_view klassen, std::string_view schema,
                            std::string_view anzeigename, const std::optional<std::string>& befehl = std::nullopt,
                            const std::optional<std::string>& symbol = std::nullopt);
  static void DeinstallationWindows(const Deinstallationseintrag& eintrag, std::string_view deinstallation);
  static void DeinstallationWindowsEntfernen(std::string_view schluessel, std::string_view deinstallation);

  // ---- Linux ----

  // The "mime" folder beside the applications folder (the XDG data folder's).
  static std::filesystem::path MimeOrdner(const Systemorte& orte);
  // Writes "{MimeOrdner}/packages/{paket}.xml" with the file types, replacing an earlier one.
  static void DateitypenLinux(const Systemorte& orte, std::string_view paket,
                              const std::vector<Dateityp>& dateitypen);
  static void DateitypenLinuxEntfernen(const Systemorte& orte, std::string_view paket);
  // Removes what writers killed in the middle left beside the MIME package; never raises.
  static void DateitypenLinuxAufraeumen(const Systemorte& orte, std::string_view paket) noexcept;
  // Writes "velmar-starter.desktop" for the launcher and makes it the default handler
  // of "x-scheme-handler/velmar" in "mimeapps.list", which is replaced as a whole.
  static void SchemaLinux(const std::filesystem::path& starter, const Systemorte& orte);
  // The content with "{schluessel}={wert}" as the first entry of that key in
  // "[Default Applications]" (the section is added at the end when missing). Every
  // other line keeps its bytes, its line ending included; only a last line without
  // an ending gets a line feed when something is added below it. The launcher's
  // own lines end with a line feed.
  static std::string MimeappsSetzen(std::string_view inhalt, std::string_view schluessel, std::string_view wert);
};

}  // namespace velmar::aktualisierung
