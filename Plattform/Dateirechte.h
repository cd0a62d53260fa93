// Who may do what with a file: the permission to execute a program, and files only
// their owner can ever read.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmar::dateien {

namespace fs = std::filesystem;

// Grants the permission to execute: to the owner, and to group and others where
// they may read. Set-user-id, set-group-id and sticky bits are cleared. A symbolic
// link or anything else that is not a regular file is left alone, and so is a
// missing file. Nothing where the system has no such permission.
void MacheAusfuehrbar(const fs::path& datei);
// True when the owner may execute the regular file (links followed): on POSIX its
// owner's execute bit; on Windows, which has no such bit, a program by its name
// (".exe", ".com", ".bat", ".cmd"), as the C runtime reports it. False for anything
// that cannot be looked at.
bool IstAusfuehrbar(const fs::path& datei) noexcept;

// Creates the file with the bytes, readable and writable by its owner only from
// the first moment (POSIX: mode 0600; Windows: a protected access list that grants
// the owner alone), and flushes it to the disk (for secrets such as private keys).
// An existing file, or a link of that name, is never replaced (input/output
// error); a failed write removes the file.
void ErstelleGeheim(const fs::path& datei, std::string_view inhalt);

}  // namespace velmar::dateien
