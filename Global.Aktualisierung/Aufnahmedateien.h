// The file work of the intake that depends on the system: streamed hashing and
// copying that honour cancellation between pieces, and making program files
// executable where the system has such a permission.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "Plattform/Deskriptor.h"

namespace velmar::aktualisierung {

struct Aufnahmedateien {
  // The SHA-256 of the file's bytes as 64 lower-case hexadecimal digits. Only
  // regular files are read (a FIFO or device is an input/output error).
  static std::string Sha256(const std::filesystem::path& datei, std::stop_token abbruch);
  // The same of a file open for reading, from where it stands to its end; `datei`
  // names it in errors.
  static std::string Sha256(const dateien::Deskriptor& offen, const std::filesystem::path& datei,
                            std::stop_token abbruch);

  // Copies the bytes of a regular file over the target (created or truncated;
  // a symbolic link at the target is refused, not followed), with its permission
  // bits but never the special ones. Failures raise Fehler (input/output or access).
  static void KopiereOderWirf(const std::filesystem::path& von, const std::filesystem::path& nach,
                              std::stop_token abbruch);
  // The same, false instead of an input/output or access error; cancellation throws.
  static bool Kopiere(const std::filesystem::path& von, const std::filesystem::path& nach,
                      std::stop_token abbruch);

  // Grants the permission to execute: to the owner, and to group and others
  // where they may read. Set-user-id, set-group-id and sticky bits are cleared.
  // A symbolic link or anything else that is not a regular file is left alone.
  // Nothing where the system has no such permission.
  static void MacheAusfuehrbar(const std::filesystem::path& datei);
};

}  // namespace velmar::aktualisierung
