// A file written beside its target under a name of its own and then renamed over
// the target, the one way a file that others read is replaced: a reader, a crash
// and a power loss see the old or the new content, never a part, and writers in
// other processes never meet on one temporary name.
//
// The name is "{name}.neu-{process id}-{8 random hexadecimal digits}" in the
// target's folder. Temporaries of the same target whose writer has ended (a
// killed one) are removed after each publication, never those of a writer that
// still runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace velmar::dateien {

class Zwischendatei {
 public:
  // Names a temporary file beside `ziel`; nothing is created yet.
  explicit Zwischendatei(std::filesystem::path ziel);
  // Removes the temporary file unless it was published.
  ~Zwischendatei();
  Zwischendatei(const Zwischendatei&) = delete;
  Zwischendatei& operator=(const Zwischendatei&) = delete;

  const std::filesystem::path& Pfad() const noexcept { return pfad_; }
  const std::filesystem::path& Ziel() const noexcept { return ziel_; }

  // Flushes the written file to the disk, renames it over the target and flushes
  // the folder, so that the new name survives a power loss. Errors reach the
  // caller; IstVeroeffentlicht then tells whether the rename happened (only the
  // flush after it failed) or the temporary file is still there (the destructor
  // removes it).
  void Veroeffentliche();
  bool IstVeroeffentlicht() const noexcept { return veroeffentlicht_; }
  // The caller has published the file itself (through its own open handle): it is
  // not removed, and the target's stale temporaries go.
  void Veroeffentlicht() noexcept;

  // "{name}.neu-{pid}-{hex}" beside `ziel`, a new one on each call.
  static std::filesystem::path Name(const std::filesystem::path& ziel);
  // Removes the temporaries of `ziel` whose writer has ended; never raises.
  static void RaeumeAuf(const std::filesystem::path& ziel) noexcept;
  // Removes the temporaries of every file directly in the folder whose writer has
  // ended; never raises.
  static void RaeumeOrdnerAuf(const std::filesystem::path& ordner) noexcept;
  // The writer's process id when `name` is a temporary name of the file named
  // `ziel`, or of any file when `ziel` is empty; nothing otherwise.
  static std::optional<long> Schreiber(std::string_view name, std::string_view ziel = {}) noexcept;

 private:
  std::filesystem::path ziel_;
  std::filesystem::path pfad_;
  bool veroeffentlicht_ = false;
};

}  // namespace velmar::dateien
