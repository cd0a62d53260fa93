// Registers a product with the desktop of the current user, and removes it again.
// Linux: file types as a shared MIME-info package below the user's data folder, and
// the launcher as the handler of its URL scheme "velmar" through a hidden desktop
// entry and the user's "mimeapps.list". No external tool runs: the desktop picks
// the files up by itself. Input/output errors reach the caller; removing what is
// already gone is no error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Starter/Dateityp.h"
#include "Starter/Systemorte.h"

namespace velmar::aktualisierung {

struct Systemanmeldung {
  // A "mimeapps.list" larger than this is not edited (it is no file a desktop wrote).
  static constexpr std::uintmax_t MimeappsHoechstens = 16 * 1024 * 1024;

  // ---- Linux ----

  // The "mime" folder beside the applications folder (the XDG data folder's).
  static std::filesystem::path MimeOrdner(const starter::Systemorte& orte);
  // Writes "{MimeOrdner}/packages/{paket}.xml" with the file types, replacing an earlier one.
  static void DateitypenLinux(const starter::Systemorte& orte, std::string_view paket,
                              const std::vector<starter::Dateityp>& dateitypen);
  static void DateitypenLinuxEntfernen(const starter::Systemorte& orte, std::string_view paket);
  // Writes "velmar-starter.desktop" for the launcher and makes it the default handler
  // of "x-scheme-handler/velmar" in "mimeapps.list", which is replaced as a whole.
  static void SchemaLinux(const std::filesystem::path& starter, const starter::Systemorte& orte);
  // The content with "{schluessel}={wert}" as the first entry of that key in
  // "[Default Applications]" (the section is added at the end when missing). Every
  // other line keeps its bytes, its line ending included; only a last line without
  // an ending gets a line feed when something is added below it. The launcher's
  // own lines end with a line feed.
  static std::string MimeappsSetzen(std::string_view inhalt, std::string_view schluessel, std::string_view wert);
};

}  // namespace velmar::aktualisierung
