// Extracts a ZIP or gzip-compressed tar archive into an existing folder, streaming
// member by member through one fixed buffer.
//
// Nothing is ever created outside the folder and nothing in it is overwritten: an absolute
// member name, a ".." segment, a name that leads through a symbolic link or a file, and a
// name that is there already all fail the extraction. Permission bits from the archive
// are applied (reduced by the umask) without set-user-id, set-group-id and sticky bits; a
// file always stays readable, a folder usable, for its owner.
//
// ZIP: names must be valid UTF-8; members become files and folders only (the file type
// in a member's attributes is ignored, so no link or device is made from a ZIP).
// Tar: a symbolic link is allowed only with a relative target without ".." segments and
// is made after every other member; a hard link only to a regular file extracted before
// it; any other kind of member (device, FIFO, socket) fails.
//
// A refused member raises Fehler(EinAusgabe); an archive the reader cannot read raises
// Fehler(UngueltigeDaten) with the reader's message; cancellation is checked before every
// member and every buffer (Fehler(Abbruch)). What was extracted before a failure stays.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>

#include "Plattform/Deskriptor.h"
#include "Plattform/Ordner.h"
#include "Plattform/ZipArchiv.h"

namespace velmar::aktualisierung {

struct Entpacker {
  // Every member of the open archive.
  static void Zip(const ZipArchiv& archiv, const std::filesystem::path& ziel, std::stop_token abbruch);
  // The open file from its start; `paket` names it in errors.
  static void TarGz(const dateien::Deskriptor& datei, const std::filesystem::path& paket,
                    const std::filesystem::path& ziel, std::stop_token abbruch);

  // The segments of a member name ("/"-separated, empty and "." segments dropped, so
  // "./a//b/" gives a, b); nothing when the name is absolute, has a ".." segment or a
  // segment that this system does not take as one name (Ordner::NameMoeglich: on
  // Windows one with "\\" or ":").
  static std::optional<dateien::Teilpfad> Segmente(std::string_view name);
};

}  // namespace velmar::aktualisierung
