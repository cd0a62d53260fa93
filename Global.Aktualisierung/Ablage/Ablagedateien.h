// The file steps of the store, for the store and for whoever else puts programs in
// place: removing trees, copying and hashing files, replacing a program that may be
// running, unpacking a package and moving a finished version folder into place.
// None of them keeps anything between calls.
#pragma once

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>

#include "Global.Paketvertrag/Paketdatei.h"

namespace velmar::aktualisierung {

// ---- Removal ----

// Removes a folder with its content, or a file; nothing when missing. Errors reach the caller.
void Weg(const std::filesystem::path& pfad);
// The same, never raising: whatever is left stays for a later try.
void TryWeg(const std::filesystem::path& pfad) noexcept;

// ---- Copies and checksums ----

// Copies a file over the target (never through a link there); false instead of any error.
bool TryKopiere(const std::filesystem::path& von, const std::filesystem::path& nach) noexcept;
// The SHA-256 of the file's bytes as 64 lower-case hexadecimal digits, read as a stream.
std::string ShaAsync(const std::filesystem::path& datei, std::stop_token abbruch);

// ---- Replacing programs ----

// Puts a copy of the source at the target: copied beside it, flushed and renamed
// over it, so the target is the old file or the new one at every moment. A target
// the system will not replace (a running program on Windows) is first moved aside
// to "{name}.alt-XXXXXXXX".
void Ersetze(const std::filesystem::path& quelle, const std::filesystem::path& ziel);
// Removes what Ersetze left beside the target: the files moved aside that nothing
// holds any more, and the temporaries of replacements that were broken off.
void BeiseiteWeg(const std::filesystem::path& ziel) noexcept;

// ---- Unpacking and moving ----

// Unpacks a ZIP or gzip-compressed tar package into the existing, empty folder; nothing is
// ever created outside it. Neither kind: Fehler(UngueltigeDaten, "Weder zip noch tar.gz.").
void EntpackenAsync(const std::filesystem::path& paket, const std::filesystem::path& ziel, std::stop_token abbruch);
// The same for an open package: through the archive its check handed over when
// there is one (whatever the file's first bytes), else by the first two bytes.
void EntpackenAsync(const Paketdatei& paket, const std::filesystem::path& ziel, std::stop_token abbruch);
// Renames the folder to the target (never replacing one), retrying input/output and access
// errors up to `versuche` times with `pause` between them.
void VerschiebeAsync(const std::filesystem::path& von, const std::filesystem::path& nach, std::stop_token abbruch,
                     int versuche = 60, std::chrono::milliseconds pause = std::chrono::seconds(1));

}  // namespace velmar::aktualisierung
