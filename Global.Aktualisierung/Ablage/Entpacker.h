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

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "Global.Paketvertrag/Entpackziel.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Ordner.h"
#include "Plattform/ZipArchiv.h"

namespace velmar::aktualisierung {

struct Entpacker {
  // The members a package check reads, written into the folder as the check hands
  // them over, on its threads (Entpackziel). The folder entries are made first, in
  // order, before any file. A member that cannot be written is remembered with
  // its error; Zip with this target then reports the first such member in order,
  // as if it had come to it itself, and takes every member not written here.
  class Zugleich final : public Entpackziel {
   public:
    Zugleich(std::filesystem::path ziel, std::stop_token abbruch);
    std::unique_ptr<Mitglied> Beginne(const ZipArchiv& archiv, const ZipArchiv::Eintrag& eintrag) noexcept override;
    std::stop_token Abbruch() const noexcept override { return abbruch_; }
    // Whether every member begun here was also finished or failed (not dropped
    // half-way), so that Zip can go on from what lies in the folder.
    bool Brauchbar() const;

   private:
    friend struct Entpacker;
    class Datei;
    void Vorbereiten(const ZipArchiv& archiv);
    void Geschafft(std::uint64_t index);
    void Gescheitert(std::uint64_t index, std::exception_ptr fehler);
    void Abgebrochen();

    std::filesystem::path ziel_;
    std::stop_token abbruch_;
    std::once_flag ordnerGemacht_;
    mutable std::mutex sperre_;
    std::unordered_set<std::uint64_t> fertig_;  // entry indices written completely
    std::unordered_map<std::uint64_t, std::exception_ptr> fehler_;
    bool angebrochen_ = false;
  };

  // Every member of the open archive; with `vorab`, only those it has not
  // written (and its failures in their place).
  static void Zip(const ZipArchiv& archiv, const std::filesystem::path& ziel, std::stop_token abbruch,
                  const Zugleich* vorab = nullptr);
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
