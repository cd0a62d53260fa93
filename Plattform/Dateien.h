// File operations the whole system shares. Failures raise velmar::Fehler with the kind of
// the operating-system error (input/output or access).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::dateien {

namespace fs = std::filesystem;

// Writes the whole content to a temporary file beside the target (Zwischendatei:
// a name of this call's own), fsyncs it, renames it over the target and fsyncs the
// folder: a reader (and a power loss) sees either the old or the new content, never
// a part, and writers in other processes never collide. An existing target keeps its
// permission bits. A target that is a symbolic link stays one: the file the link
// leads to gets the content, beside that file. On failure the temporary file is
// removed and the target is left as it was.
void ErsetzeAtomar(const fs::path& ziel, std::string_view inhalt);

// Flushes the file's content to the disk: what a rename publishes must be there first.
void Festschreiben(const fs::path& datei);
// How a whole tree reaches the disk.
enum class Festschreibweise {
  // One flush per file, on every core: waits only for the tree's own blocks, with a
  // commit of the file system's journal for every few files.
  JedeDatei,
  // On Linux one syncfs of the folder's file system: one commit however many files,
  // but it also writes whatever else is unwritten there (a large download beside the
  // tree above all). Elsewhere JedeDatei.
  Dateisystem,
};
// Flushes everything below the folder, every file's content and every folder's
// entries, so that a rename that then publishes the folder cannot come back after a
// power loss with empty or short files under the new name. Links are left as they
// are (their entries are their folder's); cancellation is looked at between files.
void BaumFestschreiben(const fs::path& ordner, Festschreibweise weise, std::stop_token abbruch = {});
// Flushes the folder's own entries, so that a name a rename gave or took lasts (POSIX);
// Windows journals them with the file system's metadata and needs nothing here.
void OrdnerFestschreiben(const fs::path& ordner);
// Verschiebe that lasts: the folder of `nach` is flushed after the rename (POSIX),
// the move is written through (Windows), so a power loss keeps the new name.
void VerschiebeDauerhaft(const fs::path& von, const fs::path& nach);

// Reads a whole regular file as UTF-8 text; a leading UTF-8 byte-order mark is
// dropped. A folder, FIFO or device is refused (input/output error), never waited on.
std::string LiesText(const fs::path& datei);
// As LiesText, but nothing when the file holds more than `hoechstens` bytes (the
// mark included), checked before and while reading, so a growing file cannot
// exhaust memory.
std::optional<std::string> LiesTextBegrenzt(const fs::path& datei, std::uint64_t hoechstens);

// Drops a leading UTF-8 byte-order mark.
std::string_view OhneBom(std::string_view text) noexcept;

// Appends the bytes with a single write to a file opened for appending (created
// when missing), so that concurrent writers never interleave inside one entry.
// `beiNeuerDatei` is written in front, in the same write, when the file is new or
// empty.
void HaengeAn(const fs::path& datei, std::string_view inhalt, std::string_view beiNeuerDatei = {});
// A log kept small: a file larger than `grenze` bytes first becomes "{datei}.1"
// (replacing the older one), then the bytes are appended as HaengeAn does. Writers
// in several processes need no lock; two that rotate at the same moment may cost
// the older generation, never an entry of the new file.
void HaengeAnRotierend(const fs::path& datei, std::string_view inhalt, std::string_view beiNeuerDatei,
                       std::uintmax_t grenze);

// Moves a file or folder, replacing an existing file of the target name.
void Verschiebe(const fs::path& von, const fs::path& nach);
// Moves a file or folder without ever replacing an existing target (a file, or a
// folder even when empty); false when the target exists.
// Moving a folder into itself is an invalid operation.
bool VerschiebeOhneErsetzen(const fs::path& von, const fs::path& nach);

// Removes a file, or a folder with everything in it; never follows a symbolic
// link (a link is removed, not its target), not even when the path ends in "/".
// Nothing when the path does not exist.
void EntferneBaum(const fs::path& pfad);

// EntferneBaum that never raises: false when something is left.
bool TryEntferneBaum(const fs::path& pfad) noexcept;

// Creates the folder and its parents when missing.
void ErstelleOrdner(const fs::path& ordner);

// The path made absolute (relative to the current working folder) and normalised lexically.
fs::path Absolut(const fs::path& pfad);

// One entry of a folder listing.
struct Ordnereintrag {
  fs::path pfad;
  std::string name;
  bool ordner = false;  // a folder itself, not a link to one
};
// The entries of the folder (without "." and ".."), in no particular order, read
// whole before the call returns, so the caller may change the folder while it goes
// through them. A folder that cannot be listed raises ("Lesen von „{ordner}“").
std::vector<Ordnereintrag> ListeOrdner(const fs::path& ordner);

// What lies at a path.
enum class Dateiart { Keine, Datei, Ordner, Link, Andere };
// Whether a symbolic link (on Windows also a junction) is looked at itself or
// followed to what it names.
enum class Verweise { Selbst, Folgen };
// What lies at the path: with Verweise::Selbst a link is a Link, with
// Verweise::Folgen what the chain of links leads to (Keine for a dangling one).
// Keine when nothing is there; a path the system cannot look at (a folder on the
// way without access rights, a loop of links) raises ("Prüfen von „{pfad}“").
Dateiart Art(const fs::path& pfad, Verweise verweise);
// True when something lies at the path; false too when it cannot be looked at.
bool Vorhanden(const fs::path& pfad, Verweise verweise) noexcept;
// True when the path names a regular file (symbolic links followed).
bool IstDatei(const fs::path& pfad) noexcept;
bool IstOrdner(const fs::path& pfad) noexcept;
// The size of the regular file the path names (links followed); nothing for
// anything else and for what cannot be looked at.
std::optional<std::uint64_t> Dateigroesse(const fs::path& pfad) noexcept;

// Removes the folder if it is empty: false when something lies in it, true when
// it is gone (or was never there).
bool EntferneLeerenOrdner(const fs::path& ordner);

}  // namespace velmar::dateien
