/*
 * Serialises a shortcut into the binary shell link format and stores it as a file. The fields are
 * converted to UTF-16 and checked first, and the flags collected on the way go into the header,
 * which tells a reader which string entries follow. The sections are then appended to one buffer
 * in the fixed order of the format. The target is written four times, as single bytes and as
 * UTF-16 in both the link info and the environment block.
 */
#include "Global.Aktualisierung/Anmeldung/ShellLink.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace {

constexpr std::uint32_t KopfGroesse = 76;
constexpr std::uint32_t HasName = 0x04, HasWorkingDir = 0x10, HasArguments = 0x20, HasIconLocation = 0x40;
constexpr std::uint32_t ImmerGesetzt = 0x02 /* HasLinkInfo */ | 0x80 /* IsUnicode */ | 0x200 /* HasExpString */;
// 8 bytes of size and signature, 260 single-byte characters and 260 UTF-16 units: 8 + 260 + 520 =
// 788.
constexpr std::uint32_t UmgebungsblockGroesse = 788;
constexpr std::uint32_t UmgebungsblockKennung = 0xA0000001;
constexpr std::size_t UmgebungsfeldZeichen = 260;

class Puffer {
 public:
  // Low byte first by shifting, so the file comes out the same whatever the byte order of the
  // machine.
  void U16(std::uint16_t wert) {
    bytes_.push_back(static_cast<char>(wert & 0xFF));
    bytes_.push_back(static_cast<char>(wert >> 8));
  }
  void U32(std::uint32_t wert) {
    U16(static_cast<std::uint16_t>(wert & 0xFFFF));
    U16(static_cast<std::uint16_t>(wert >> 16));
  }
  void Nullen(std::size_t anzahl) { bytes_.append(anzahl, '\0'); }
  void Roh(std::initializer_list<unsigned char> bytes) {
    for (unsigned char b : bytes) bytes_.push_back(static_cast<char>(b));
  }
  void Ansi(const std::u16string& text) {
    // One byte per UTF-16 code unit, so every offset counts characters alike.
    for (char16_t einheit : text) bytes_.push_back(einheit < 0x80 ? static_cast<char>(einheit) : '?');
  }
  void Unicode(const std::u16string& text) {
    for (char16_t einheit : text) U16(einheit);
  }
  std::string Ergebnis() && { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// An empty text counts as absent: its flag stays clear and no entry of length zero is written.
std::optional<std::u16string> Vorhanden(const std::optional<std::string>& feld) {
  if (!feld || feld->empty()) return std::nullopt;
  return text::ZuUtf16(*feld);
}

// The fields must add up to the 76 bytes announced first; adding or dropping one shifts everything
// behind the header.
void Kopf(Puffer& p, std::uint32_t flags) {
  p.U32(KopfGroesse);
  // LinkCLSID 00021401-0000-0000-C000-000000000046.
  p.Roh({0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46});
  p.U32(flags);
  p.U32(0);     // FileAttributes
  p.Nullen(24); // CreationTime, AccessTime, WriteTime
  p.U32(0);     // FileSize
  p.U32(0);     // IconIndex
  p.U32(1);     // ShowCommand: normal window
  p.U16(0);     // HotKey
  p.U16(0);     // Reserved1
  p.U32(0);     // Reserved2
  p.U32(0);     // Reserved3
}

// Offsets count from the start of this structure: 36 bytes of header plus 17 of VolumeID put the
// path at 53. For "C:\a.exe" (a = 8) the empty suffix stands at 62, the UTF-16 path at 63, its
// suffix at 81, and the size is 83. Any change to the writes below must be carried into these
// sums.
void LinkInfo(Puffer& p, const std::u16string& ziel) {
  const auto a = static_cast<std::uint32_t>(ziel.size());
  const std::uint32_t u = 2 * a;
  p.U32(3 * a + 59);  // LinkInfoSize
  p.U32(36);          // LinkInfoHeaderSize: with the two Unicode offsets
  p.U32(1);           // VolumeIDAndLocalBasePath
  p.U32(36);          // VolumeIDOffset
  p.U32(53);          // LocalBasePathOffset
  p.U32(0);           // CommonNetworkRelativeLinkOffset
  p.U32(a + 54);      // CommonPathSuffixOffset
  p.U32(a + 55);      // LocalBasePathOffsetUnicode
  p.U32(a + u + 57);  // CommonPathSuffixOffsetUnicode
  // VolumeID: a fixed drive without serial number and with an empty label.
  p.U32(17);
  p.U32(3);
  p.U32(0);
  p.U32(16);
  p.Nullen(1);
  p.Ansi(ziel);
  p.Nullen(1);  // end of LocalBasePath
  p.Nullen(1);  // CommonPathSuffix: empty
  p.Unicode(ziel);
  p.Nullen(2);  // end of LocalBasePathUnicode
  p.Nullen(2);  // CommonPathSuffixUnicode: empty
}

// Both fields have a fixed width and are padded with zeros. The target must be at most 259 units
// long, which leaves room for the terminator and keeps the unsigned subtraction from wrapping;
// Bytes checks this beforehand.
void Umgebungsblock(Puffer& p, const std::u16string& ziel) {
  p.U32(UmgebungsblockGroesse);
  p.U32(UmgebungsblockKennung);
  p.Ansi(ziel);
  p.Nullen(UmgebungsfeldZeichen - ziel.size());
  p.Unicode(ziel);
  p.Nullen(2 * (UmgebungsfeldZeichen - ziel.size()));
}

}  // namespace

std::string ShellLink::Bytes(const Verknuepfung& v) {
  if (v.Ziel.empty()) WirfArgument("Ziel");
  const std::u16string ziel = text::ZuUtf16(v.Ziel);
  // In the order the string data stands in the file, each with its flag.
  const std::pair<std::optional<std::u16string>, std::uint32_t> eintraege[] = {
      {Vorhanden(v.Beschreibung), HasName},
      {Vorhanden(v.Arbeitsordner), HasWorkingDir},
      {Vorhanden(v.Argumente), HasArguments},
      {Vorhanden(v.Symbol), HasIconLocation},
  };
  // With only a description and an icon the result is 0x282 | 0x04 | 0x40 = 0x2C6. The flags must
  // be complete before Kopf runs, as the header comes first in the buffer.
  std::uint32_t flags = ImmerGesetzt;
  for (const auto& [eintrag, flag] : eintraege) {
    if (!eintrag) continue;
    if (eintrag->size() > HoechstensZeichenkette)
      throw Fehler(Fehlerart::Argument, "Zeichenkette zu lang für eine Verknüpfung.");
    flags |= flag;
  }
  if (ziel.size() > HoechstensZiel)
    throw Fehler(Fehlerart::Argument, "Pfad zu lang für eine Verknüpfung (höchstens 259 Zeichen).");

  Puffer p;
  Kopf(p, flags);
  LinkInfo(p, ziel);
  for (const auto& [eintrag, flag] : eintraege) {
    if (!eintrag) continue;
    // The length prefix counts UTF-16 units, not bytes, and no terminator follows. The check above
    // keeps the cast from cutting it off.
    p.U16(static_cast<std::uint16_t>(eintrag->size()));
    p.Unicode(*eintrag);
  }
  Umgebungsblock(p, ziel);
  p.U32(0);  // TerminalBlock
  return std::move(p).Ergebnis();
}

void ShellLink::Schreibe(const std::filesystem::path& pfad, const Verknuepfung& verknuepfung) {
  // Built before any folder is touched, so a rejected shortcut leaves the disk as it was.
  const std::string bytes = Bytes(verknuepfung);
  // Made absolute first, because a bare file name has no parent folder to create.
  const std::filesystem::path ziel = dateien::Absolut(pfad);
  dateien::ErstelleOrdner(ziel.parent_path());
  dateien::ErsetzeAtomar(ziel, bytes);
}

}  // namespace velmar::aktualisierung
