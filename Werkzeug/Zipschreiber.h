// Writes ZIP archives that depend on nothing but their members: every member
// carries the same fixed time, Unix permission bits of 0644 or 0755 and no
// extra fields, and the members stand in the order they were added. Packing the
// same members twice gives the same bytes, so republishing a version changes
// neither its package nor the checksum in its order file.
#pragma once

#include <deque>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

struct zip;
struct zip_source;

namespace velmar::werkzeug {

class Zipschreiber {
 public:
  // The DOS date and time of every member: 1980-01-01 00:00:00, the first the
  // format can express.
  static constexpr unsigned short DosDatum = (1 << 5) | 1;
  static constexpr unsigned short DosZeit = 0;

  // Starts an archive that replaces `ziel` when it is closed. Failures raise
  // Fehler (EinAusgabe or Zugriff).
  explicit Zipschreiber(const std::filesystem::path& ziel);
  // Discards an archive that was not closed; `ziel` stays as it was.
  ~Zipschreiber();
  Zipschreiber(const Zipschreiber&) = delete;
  Zipschreiber& operator=(const Zipschreiber&) = delete;

  // A member with these bytes, deflated.
  void Bytes(std::string_view name, std::string inhalt, bool ausfuehrbar = false);
  // A member with the content of the file, read when the archive is closed.
  void Datei(std::string_view name, const std::filesystem::path& datei, bool ausfuehrbar = false);

  // Writes the archive (at least one member) through a temporary file beside
  // the target and renames it over the target.
  void Schliesse();

 private:
  // Adds the source (taken over, released on failure) as a member with the fixed settings.
  void Fuege(std::string_view name, zip_source* quelle, bool ausfuehrbar);

  std::filesystem::path ziel_;
  ::zip* archiv_ = nullptr;
  // Member bytes that libzip reads only when the archive is closed.
  std::deque<std::string> puffer_;
  // The first failure reading a member's file, raised by Schliesse.
  std::exception_ptr ausnahme_;
};

}  // namespace velmar::werkzeug
