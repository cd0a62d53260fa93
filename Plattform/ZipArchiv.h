// The one ZIP reader of the system. Members are listed in central-directory order
// and looked up by their exact name, so that the package check and the intake see
// the same members. Reading is bounded by the caller.
//
// Opening with the full check (the default) compares every local header with the
// central directory and refuses an archive that names a member twice, so that no
// two readers of one archive can see different members.
//
// Every open, with either check, first reads the end record alone: the file must
// be exactly one archive (its first member's local header at offset 0, the
// central directory straight before the end record, nothing after the end record
// and its comment, and no second end record in that comment), and the entry
// count and the central directory's size the end record declares must keep the
// caller's bounds. Only then is the central directory read.
//
// The archive reads its file only at given offsets (64 bit on every system) and
// changes nothing after it is opened: readers of its members may be used on
// several threads at once, each reader by one thread at a time. Nothing of a
// member's time stamp is converted, so opening never consults the time zone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"

namespace velmar {

// What an archive may declare in its end record (or its ZIP64 form) before its
// central directory is read.
struct Zipgrenzen {
  std::uint64_t eintraege = UINT64_MAX;         // entries of the central directory
  std::uint64_t verzeichnisBytes = UINT64_MAX;  // bytes of the central directory
};

class ZipArchiv {
 public:
  struct Eintrag {
    std::uint64_t index = 0;        // position in the central directory
    std::uint64_t kopf = 0;         // offset of the member's local header
    std::string name;               // the bytes as stored (UTF-8 or, when not valid, raw)
    bool namenGueltig = true;       // false when the name is not valid UTF-8
    std::uint64_t groesse = 0;      // declared uncompressed size
    std::uint64_t gepackt = 0;      // declared compressed size
    std::uint32_t crc = 0;
    std::uint16_t methode = 0;      // 0 stored, 8 deflate, ...
    bool verschluesselt = false;
    bool ordner = false;            // name ends with "/"
    // st_mode (file type and permission bits) from the external attributes, when
    // the archive was made on Unix and the attributes carry a mode.
    std::optional<std::uint32_t> unixModus;
  };

  // Reads one member as a stream (stored or deflated; the CRC is compared at its
  // end). A reader keeps its archive's file open, so it may outlive the ZipArchiv
  // it came from.
  class Leser {
   public:
    ~Leser();
    Leser(Leser&&) noexcept;
    Leser& operator=(Leser&&) noexcept;
    // Up to `groesse` bytes into `ziel`; 0 at the end. Damaged data (a CRC that
    // does not match at the end of the member, corrupt compressed data) raises
    // Fehler(UngueltigeDaten); a failing read of the file, Fehler(EinAusgabe).
    // The reader does not stop at the declared size: count what arrives.
    std::size_t Lies(void* ziel, std::size_t groesse);

   private:
    friend class ZipArchiv;
    struct Zustand;
    explicit Leser(std::unique_ptr<Zustand> zustand);
    std::unique_ptr<Zustand> zustand_;
  };

  using Grenzen = Zipgrenzen;

  // Opening refused the archive by its end record, before reading its central
  // directory. A Fehler of invalid data like every other refusal; the reason
  // tells callers that report these apart.
  class Abgewiesen : public Fehler {
   public:
    enum class Grund {
      FremdeDaten,           // bytes before or after the archive, or a second archive in its comment
      ZuVieleEintraege,      // more entries than Grenzen::eintraege
      ZuGrossesVerzeichnis,  // a central directory larger than Grenzen::verzeichnisBytes
      DoppelterName,         // the full check found a name twice (the message names it)
    };
    Abgewiesen(Grund grund, const std::string& meldung) : Fehler(Fehlerart::UngueltigeDaten, meldung), grund_(grund) {}
    Grund Warum() const noexcept { return grund_; }

   private:
    Grund grund_;
  };

  // How much opening checks. Either way the members are those of the central
  // directory, read the same way.
  enum class Pruefung {
    // Every local header must agree with its central-directory entry and no name
    // may occur twice. Costs one header read per member.
    Voll,
    // The central directory alone, for a first look at a few members of an
    // archive that may yet be refused: a member's local header is read only when
    // the member is opened, and a name that occurs twice is not refused (Finde
    // gives the first). Whatever goes on to trust or unpack the whole archive
    // opens it again with the full check.
    NurVerzeichnis,
  };

  // Opens the archive for reading. Not a ZIP archive, or a damaged or ambiguous
  // one, raises Fehler(UngueltigeDaten) with the reader's message; an archive
  // with bytes outside it or beyond `grenzen` raises Abgewiesen, and so does one in
  // which the full check finds a name twice ("„{name}“ steht doppelt im Paket.",
  // the name shortened as Text::Gekuerzt does to 60 UTF-16 code units); a missing or
  // unreadable file, a folder or another file that is not regular raises
  // Fehler(EinAusgabe or Zugriff).
  static ZipArchiv Oeffne(const std::filesystem::path& datei, Pruefung pruefung = Pruefung::Voll,
                          Grenzen grenzen = {});
  // The same on a file the caller has open for reading. The descriptor stays
  // the caller's and stays open; the archive reads through a duplicate of it at
  // given offsets, so it never moves the caller's position.
  static ZipArchiv Oeffne(const dateien::Deskriptor& datei, Pruefung pruefung = Pruefung::Voll,
                          Grenzen grenzen = {});

  ZipArchiv(ZipArchiv&&) noexcept;
  ZipArchiv& operator=(ZipArchiv&&) noexcept;
  ~ZipArchiv();

  // How this archive was checked when it was opened.
  Pruefung Geprueft() const noexcept { return pruefung_; }
  const std::vector<Eintrag>& Eintraege() const noexcept { return eintraege_; }
  // The first member whose name equals `name` exactly (bytes, letter case
  // included), or nothing.
  const Eintrag* Finde(std::string_view name) const noexcept;

  // An encrypted member or an unsupported method raises Fehler(UngueltigeDaten);
  // an entry of another archive, Fehler(Argument).
  Leser Oeffne(const Eintrag& eintrag) const;
  // The whole member, reading at most `hoechstens` bytes; nothing when the
  // member holds more (counted while reading, whatever its header declares;
  // a declared size above the limit gives nothing without reading).
  std::optional<std::string> LiesGanz(const Eintrag& eintrag, std::uint64_t hoechstens) const;

 private:
  struct Archiv;
  // Opens the archive on the open file, which it takes over (closed on every path);
  // `anzeige` names it in errors.
  static ZipArchiv AusDatei(dateien::Deskriptor datei, std::filesystem::path anzeige, Pruefung pruefung,
                            Grenzen grenzen);
  explicit ZipArchiv(std::shared_ptr<Archiv> archiv, std::vector<Eintrag> eintraege, Pruefung pruefung);
  std::shared_ptr<Archiv> archiv_;
  std::vector<Eintrag> eintraege_;
  // Name to position in eintraege_. The keys are the entries' own names, which
  // keep their place when the archive is moved (the vector hands over its
  // storage).
  std::unordered_map<std::string_view, std::size_t> namen_;
  Pruefung pruefung_ = Pruefung::Voll;
};

}  // namespace velmar
