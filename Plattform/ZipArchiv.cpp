#include "Plattform/ZipArchiv.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>
#include <unordered_set>

#include "Plattform/Dateistrom.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Text.h"

namespace velmar {

namespace {

// ---- The records of the format (PKWARE's APPNOTE), each read field by field ----

// Little-endian fields of one record, read one after the other in the order the
// format lists them.
class Felder {
 public:
  Felder(const unsigned char* daten, std::size_t laenge) : p_(daten), ende_(daten + laenge) {}
  std::uint16_t U16() {
    const std::uint16_t a = Byte(), b = Byte();
    return static_cast<std::uint16_t>(a | b << 8);
  }
  std::uint32_t U32() {
    const std::uint32_t a = U16(), b = U16();
    return a | b << 16;
  }
  std::uint64_t U64() {
    const std::uint64_t a = U32(), b = U32();
    return a | b << 32;
  }
  bool Uebrig(std::size_t anzahl) const noexcept { return static_cast<std::size_t>(ende_ - p_) >= anzahl; }

 private:
  std::uint16_t Byte() {
    if (p_ == ende_) throw Fehler(Fehlerart::UngueltigeDaten, "Ein Satz des Archivs ist zu kurz.");
    return *p_++;
  }
  const unsigned char* p_;
  const unsigned char* ende_;
};

constexpr std::uint32_t Kennung(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}

// A 16- or 32-bit field that says "the value is in the ZIP64 extra field".
constexpr std::uint16_t Marke16 = 0xFFFF;
constexpr std::uint32_t Marke32 = 0xFFFFFFFF;

// End of central directory record.
struct Endsatz {
  static constexpr std::uint32_t Signatur = 0x06054b50;
  static constexpr std::size_t Laenge = 22;
  std::uint16_t datentraeger = 0;             // number of this disk
  std::uint16_t verzeichnisDatentraeger = 0;  // disk on which the central directory starts
  std::uint16_t eintraegeHier = 0;            // entries on this disk
  std::uint16_t eintraege = 0;
  std::uint32_t verzeichnisBytes = 0;
  std::uint32_t verzeichnisAnfang = 0;
  std::uint16_t kommentarLaenge = 0;

  static Endsatz Aus(const unsigned char* satz) {
    Felder f(satz + 4, Laenge - 4);
    Endsatz s;
    s.datentraeger = f.U16();
    s.verzeichnisDatentraeger = f.U16();
    s.eintraegeHier = f.U16();
    s.eintraege = f.U16();
    s.verzeichnisBytes = f.U32();
    s.verzeichnisAnfang = f.U32();
    s.kommentarLaenge = f.U16();
    return s;
  }
};

// ZIP64 end of central directory locator, straight before the end record.
struct Endsatz64Verweis {
  static constexpr std::uint32_t Signatur = 0x07064b50;
  static constexpr std::size_t Laenge = 20;
  std::uint32_t datentraeger = 0;  // disk holding the ZIP64 end record
  std::uint64_t stelle = 0;        // offset of the ZIP64 end record
  std::uint32_t datentraegerGesamt = 0;

  static Endsatz64Verweis Aus(const unsigned char* satz) {
    Felder f(satz + 4, Laenge - 4);
    Endsatz64Verweis s;
    s.datentraeger = f.U32();
    s.stelle = f.U64();
    s.datentraegerGesamt = f.U32();
    return s;
  }
};

// ZIP64 end of central directory record.
struct Endsatz64 {
  static constexpr std::uint32_t Signatur = 0x06064b50;
  static constexpr std::size_t Laenge = 56;
  std::uint64_t restLaenge = 0;  // bytes of the record after this field
  std::uint16_t gemacht = 0;
  std::uint16_t benoetigt = 0;
  std::uint32_t datentraeger = 0;
  std::uint32_t verzeichnisDatentraeger = 0;
  std::uint64_t eintraegeHier = 0;
  std::uint64_t eintraege = 0;
  std::uint64_t verzeichnisBytes = 0;
  std::uint64_t verzeichnisAnfang = 0;

  static constexpr std::size_t VorRestLaenge = 12;  // signature and restLaenge

  static Endsatz64 Aus(const unsigned char* satz) {
    Felder f(satz + 4, Laenge - 4);
    Endsatz64 s;
    s.restLaenge = f.U64();
    s.gemacht = f.U16();
    s.benoetigt = f.U16();
    s.datentraeger = f.U32();
    s.verzeichnisDatentraeger = f.U32();
    s.eintraegeHier = f.U64();
    s.eintraege = f.U64();
    s.verzeichnisBytes = f.U64();
    s.verzeichnisAnfang = f.U64();
    return s;
  }
};

// The fixed part of a central directory entry; name, extra field and comment follow.
struct Zentraleintrag {
  static constexpr std::uint32_t Signatur = 0x02014b50;
  static constexpr std::size_t Laenge = 46;
  std::uint16_t gemacht = 0;  // high byte: the system that made it (3 = Unix)
  std::uint16_t benoetigt = 0;
  std::uint16_t schalter = 0;
  std::uint16_t methode = 0;
  std::uint16_t zeit = 0;  // DOS time and date, compared as they are, never converted
  std::uint16_t datum = 0;
  std::uint32_t crc = 0;
  std::uint32_t gepackt = 0;
  std::uint32_t groesse = 0;
  std::uint16_t nameLaenge = 0;
  std::uint16_t extraLaenge = 0;
  std::uint16_t kommentarLaenge = 0;
  std::uint16_t datentraeger = 0;
  std::uint16_t interneAttribute = 0;
  std::uint32_t externeAttribute = 0;
  std::uint32_t versatz = 0;  // of the local header

  static Zentraleintrag Aus(const unsigned char* satz) {
    Felder f(satz + 4, Laenge - 4);
    Zentraleintrag s;
    s.gemacht = f.U16();
    s.benoetigt = f.U16();
    s.schalter = f.U16();
    s.methode = f.U16();
    s.zeit = f.U16();
    s.datum = f.U16();
    s.crc = f.U32();
    s.gepackt = f.U32();
    s.groesse = f.U32();
    s.nameLaenge = f.U16();
    s.extraLaenge = f.U16();
    s.kommentarLaenge = f.U16();
    s.datentraeger = f.U16();
    s.interneAttribute = f.U16();
    s.externeAttribute = f.U32();
    s.versatz = f.U32();
    return s;
  }
};

// The fixed part of a local header; name and extra field follow, then the data.
struct LokalerKopf {
  static constexpr std::uint32_t Signatur = 0x04034b50;
  static constexpr std::size_t Laenge = 30;
  std::uint16_t benoetigt = 0;
  std::uint16_t schalter = 0;
  std::uint16_t methode = 0;
  std::uint16_t zeit = 0;
  std::uint16_t datum = 0;
  std::uint32_t crc = 0;
  std::uint32_t gepackt = 0;
  std::uint32_t groesse = 0;
  std::uint16_t nameLaenge = 0;
  std::uint16_t extraLaenge = 0;

  static LokalerKopf Aus(const unsigned char* satz) {
    Felder f(satz + 4, Laenge - 4);
    LokalerKopf s;
    s.benoetigt = f.U16();
    s.schalter = f.U16();
    s.methode = f.U16();
    s.zeit = f.U16();
    s.datum = f.U16();
    s.crc = f.U32();
    s.gepackt = f.U32();
    s.groesse = f.U32();
    s.nameLaenge = f.U16();
    s.extraLaenge = f.U16();
    return s;
  }
};

// General purpose bit flags.
constexpr std::uint16_t SchalterVerschluesselt = 0x0001;
constexpr std::uint16_t SchalterDatenbeschreibung = 0x0008;  // sizes and CRC after the data
constexpr std::uint16_t SchalterStarkVerschluesselt = 0x0040;
constexpr std::uint16_t SchalterUtf8 = 0x0800;

constexpr std::uint16_t MethodeGespeichert = 0;
constexpr std::uint16_t MethodeDeflate = 8;
constexpr std::uint8_t SystemUnix = 3;
constexpr std::uint16_t Zip64Feld = 0x0001;
constexpr std::size_t HoechstKommentar = 0xFFFF;

// The values of the ZIP64 extra field, each present only when the record marks
// its field; the format lists them in this order.
struct Zip64Werte {
  std::optional<std::uint64_t> groesse, gepackt, versatz;
};

// Reads the ZIP64 field out of an extra field; false when a value that is marked
// is not there.
bool LiesZip64(std::string_view extra, bool groesse, bool gepackt, bool versatz, Zip64Werte& werte) {
  if (!groesse && !gepackt && !versatz) return true;
  const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
  for (std::size_t i = 0; i + 4 <= extra.size();) {
    Felder kopf(p + i, 4);
    const std::uint16_t art = kopf.U16();
    const std::uint16_t laenge = kopf.U16();
    if (i + 4 + laenge > extra.size()) return false;
    if (art == Zip64Feld) {
      Felder f(p + i + 4, laenge);
      if (groesse) {
        if (!f.Uebrig(8)) return false;
        werte.groesse = f.U64();
      }
      if (gepackt) {
        if (!f.Uebrig(8)) return false;
        werte.gepackt = f.U64();
      }
      if (versatz) {
        if (!f.Uebrig(8)) return false;
        werte.versatz = f.U64();
      }
      return true;
    }
    i += 4 + laenge;
  }
  return false;
}

[[noreturn]] void WirfKaputt(std::string_view was) { throw Fehler(Fehlerart::UngueltigeDaten, std::string(was)); }

[[noreturn]] void WirfFremd() {
  throw ZipArchiv::Abgewiesen(ZipArchiv::Abgewiesen::Grund::FremdeDaten,
                              "Vor oder nach dem Archiv stehen Daten, die nicht zu ihm gehören.");
}

[[noreturn]] void WirfVerzeichnisKaputt() { WirfKaputt("Das zentrale Verzeichnis ist beschädigt."); }

// A member name as it can be shown in a message: bytes that are not UTF-8 become
// U+FFFD, and a long one is shortened.
std::string Genannt(std::string_view name) {
  return text::Zitat(text::Gekuerzt(text::AusUtf16(text::ZuUtf16(name)), 60));
}

// What the end record declares.
struct Rahmen {
  std::uint64_t eintraege = 0;
  std::uint64_t verzeichnisBytes = 0;
  std::uint64_t verzeichnisAnfang = 0;
  std::string kommentar;
};

}  // namespace

// The open file and what the full check learnt about it. Nothing in it changes
// after opening, so readers on several threads share it.
struct ZipArchiv::Archiv {
  dateien::Deskriptor datei;
  std::filesystem::path anzeige;
  std::uint64_t laenge = 0;
  std::uint64_t verzeichnisAnfang = 0;
  // Where each member's data begins, when the full check read the local headers.
  std::vector<std::uint64_t> daten;

  // Exactly `anzahl` bytes at `stelle`; false when the file ends before.
  bool LiesAn(std::uint64_t stelle, void* ziel, std::size_t anzahl) const {
    auto* p = static_cast<unsigned char*>(ziel);
    while (anzahl > 0) {
      const std::size_t n = datei.LiesAn(stelle, p, anzahl, anzeige);
      if (n == 0) return false;
      p += n;
      stelle += n;
      anzahl -= n;
    }
    return true;
  }
  void LiesGenau(std::uint64_t stelle, void* ziel, std::size_t anzahl) const {
    if (!LiesAn(stelle, ziel, anzahl)) WirfKaputt("Das Archiv ist abgeschnitten.");
  }

  // The frame of the archive from its end, without reading its central directory;
  // nothing when the file has no end record at all.
  std::optional<Rahmen> LiesRahmen(const ZipArchiv::Grenzen& grenzen) const;
  // The entries of the central directory the frame names.
  std::vector<ZipArchiv::Eintrag> LiesVerzeichnis(const Rahmen& rahmen, std::vector<Zentraleintrag>& saetze) const;
  // Where the data of the member with this local header begins; checks it against
  // the central directory's entry when `vergleichen`.
  std::uint64_t Datenanfang(const ZipArchiv::Eintrag& eintrag, const Zentraleintrag* vergleichen) const;

 private:
  std::optional<std::size_t> FindeEndsatz(const std::vector<unsigned char>& schwanz) const;
  void LiesZip64Rahmen(std::uint64_t satzStelle, Rahmen& rahmen, std::uint64_t& verzeichnisEnde) const;
};

std::optional<std::size_t> ZipArchiv::Archiv::FindeEndsatz(const std::vector<unsigned char>& schwanz) const {
  // Every end record that reaches the end of the file with its comment, and
  // whether there is any at all.
  std::optional<std::size_t> gefunden;
  bool irgendeiner = false;
  for (std::size_t i = 0; i + Endsatz::Laenge <= schwanz.size(); ++i) {
    if (Kennung(&schwanz[i]) != Endsatz::Signatur) continue;
    irgendeiner = true;
    if (i + Endsatz::Laenge + Endsatz::Aus(&schwanz[i]).kommentarLaenge != schwanz.size()) continue;
    if (gefunden) WirfFremd();  // a second archive in the comment of the first
    gefunden = i;
  }
  if (!gefunden && irgendeiner) WirfFremd();  // bytes after the end record and its comment
  return gefunden;
}

void ZipArchiv::Archiv::LiesZip64Rahmen(std::uint64_t satzStelle, Rahmen& rahmen,
                                        std::uint64_t& verzeichnisEnde) const {
  if (satzStelle < Endsatz64Verweis::Laenge) return;
  unsigned char verweisBytes[Endsatz64Verweis::Laenge];
  if (!LiesAn(satzStelle - Endsatz64Verweis::Laenge, verweisBytes, sizeof verweisBytes) ||
      Kennung(verweisBytes) != Endsatz64Verweis::Signatur)
    return;
  const Endsatz64Verweis verweis = Endsatz64Verweis::Aus(verweisBytes);
  const std::uint64_t verweisStelle = satzStelle - Endsatz64Verweis::Laenge;
  unsigned char satzBytes[Endsatz64::Laenge];
  if (verweis.stelle > verweisStelle || !LiesAn(verweis.stelle, satzBytes, sizeof satzBytes) ||
      Kennung(satzBytes) != Endsatz64::Signatur)
    WirfKaputt("Der ZIP64-Endsatz fehlt.");
  const Endsatz64 satz = Endsatz64::Aus(satzBytes);
  if (verweis.stelle + Endsatz64::VorRestLaenge + satz.restLaenge != verweisStelle) WirfFremd();
  if (satz.eintraegeHier != satz.eintraege || satz.datentraeger != 0 || satz.verzeichnisDatentraeger != 0)
    WirfKaputt("Archive über mehrere Datenträger werden nicht gelesen.");
  // The short record's fields, where they are not the mark "see ZIP64", must agree.
  if ((rahmen.eintraege != Marke16 && rahmen.eintraege != satz.eintraege) ||
      (rahmen.verzeichnisBytes != Marke32 && rahmen.verzeichnisBytes != satz.verzeichnisBytes) ||
      (rahmen.verzeichnisAnfang != Marke32 && rahmen.verzeichnisAnfang != satz.verzeichnisAnfang))
    WirfKaputt("Die beiden Endsätze des Archivs widersprechen sich.");
  rahmen.eintraege = satz.eintraege;
  rahmen.verzeichnisBytes = satz.verzeichnisBytes;
  rahmen.verzeichnisAnfang = satz.verzeichnisAnfang;
  verzeichnisEnde = verweis.stelle;
}

std::optional<Rahmen> ZipArchiv::Archiv::LiesRahmen(const ZipArchiv::Grenzen& grenzen) const {
  if (laenge < Endsatz::Laenge) return std::nullopt;
  // The end record and its comment are the last bytes of the file.
  const std::uint64_t schwanzLaenge = std::min<std::uint64_t>(laenge, Endsatz::Laenge + HoechstKommentar);
  const std::uint64_t schwanzAnfang = laenge - schwanzLaenge;
  std::vector<unsigned char> schwanz(static_cast<std::size_t>(schwanzLaenge));
  LiesGenau(schwanzAnfang, schwanz.data(), schwanz.size());
  const std::optional<std::size_t> gefunden = FindeEndsatz(schwanz);
  if (!gefunden) return std::nullopt;

  const Endsatz satz = Endsatz::Aus(&schwanz[*gefunden]);
  const std::uint64_t satzStelle = schwanzAnfang + *gefunden;
  Rahmen rahmen;
  rahmen.kommentar.assign(reinterpret_cast<const char*>(&schwanz[*gefunden + Endsatz::Laenge]), satz.kommentarLaenge);
  // A comment that holds an end record could be taken for the archive's own.
  if (rahmen.kommentar.find("PK\x05\x06") != std::string::npos) WirfFremd();
  if (satz.datentraeger != 0 || satz.verzeichnisDatentraeger != 0 || satz.eintraegeHier != satz.eintraege)
    WirfKaputt("Archive über mehrere Datenträger werden nicht gelesen.");
  rahmen.eintraege = satz.eintraege;
  rahmen.verzeichnisBytes = satz.verzeichnisBytes;
  rahmen.verzeichnisAnfang = satz.verzeichnisAnfang;
  // Where the central directory must end: at the end record, or at the ZIP64 end
  // record that the locator straight before it names.
  std::uint64_t verzeichnisEnde = satzStelle;
  LiesZip64Rahmen(satzStelle, rahmen, verzeichnisEnde);

  // The bounds, before a byte of the directory is read.
  if (rahmen.eintraege > grenzen.eintraege)
    throw ZipArchiv::Abgewiesen(ZipArchiv::Abgewiesen::Grund::ZuVieleEintraege,
                                "Das Archiv hat mehr als " + std::to_string(grenzen.eintraege) + " Einträge.");
  if (rahmen.verzeichnisBytes > grenzen.verzeichnisBytes)
    throw ZipArchiv::Abgewiesen(ZipArchiv::Abgewiesen::Grund::ZuGrossesVerzeichnis,
                                "Das zentrale Verzeichnis des Archivs ist zu gross.");

  // Nothing between the directory and the end record; the directory inside the file.
  if (rahmen.verzeichnisAnfang > verzeichnisEnde ||
      rahmen.verzeichnisBytes > verzeichnisEnde - rahmen.verzeichnisAnfang)
    WirfKaputt("Das zentrale Verzeichnis liegt nicht vor dem Endsatz.");
  if (rahmen.verzeichnisAnfang + rahmen.verzeichnisBytes != verzeichnisEnde) WirfFremd();
  // An archive without members is its end record alone.
  if (rahmen.eintraege == 0 && (rahmen.verzeichnisAnfang != 0 || rahmen.verzeichnisBytes != 0)) WirfFremd();
  return rahmen;
}

std::vector<ZipArchiv::Eintrag> ZipArchiv::Archiv::LiesVerzeichnis(const Rahmen& rahmen,
                                                                   std::vector<Zentraleintrag>& saetze) const {
  std::vector<unsigned char> verzeichnis(static_cast<std::size_t>(rahmen.verzeichnisBytes));
  LiesGenau(rahmen.verzeichnisAnfang, verzeichnis.data(), verzeichnis.size());
  std::vector<ZipArchiv::Eintrag> eintraege;
  // Each entry takes at least its fixed part: a count the bytes cannot hold is a lie.
  if (rahmen.eintraege > verzeichnis.size() / Zentraleintrag::Laenge) WirfVerzeichnisKaputt();
  eintraege.reserve(static_cast<std::size_t>(rahmen.eintraege));
  saetze.reserve(static_cast<std::size_t>(rahmen.eintraege));

  std::size_t stelle = 0;
  for (std::uint64_t index = 0; index < rahmen.eintraege; ++index) {
    if (verzeichnis.size() - stelle < Zentraleintrag::Laenge ||
        Kennung(&verzeichnis[stelle]) != Zentraleintrag::Signatur)
      WirfVerzeichnisKaputt();
    const Zentraleintrag satz = Zentraleintrag::Aus(&verzeichnis[stelle]);
    const std::size_t variabel = std::size_t{satz.nameLaenge} + satz.extraLaenge + satz.kommentarLaenge;
    if (verzeichnis.size() - stelle - Zentraleintrag::Laenge < variabel) WirfVerzeichnisKaputt();
    const char* name = reinterpret_cast<const char*>(&verzeichnis[stelle + Zentraleintrag::Laenge]);
    const std::string_view extra(name + satz.nameLaenge, satz.extraLaenge);
    stelle += Zentraleintrag::Laenge + variabel;

    ZipArchiv::Eintrag e;
    e.index = index;
    e.name.assign(name, satz.nameLaenge);
    e.namenGueltig = text::GueltigesUtf8(e.name);
    // A name that claims to be UTF-8 and is not: the archive is broken.
    if ((satz.schalter & SchalterUtf8) && !e.namenGueltig)
      WirfKaputt("Der Name eines Eintrags ist kein gültiges UTF-8.");
    Zip64Werte werte;
    if (!LiesZip64(extra, satz.groesse == Marke32, satz.gepackt == Marke32, satz.versatz == Marke32, werte))
      WirfVerzeichnisKaputt();
    if (satz.datentraeger != 0 && satz.datentraeger != Marke16)
      WirfKaputt("Archive über mehrere Datenträger werden nicht gelesen.");
    e.groesse = werte.groesse.value_or(satz.groesse);
    e.gepackt = werte.gepackt.value_or(satz.gepackt);
    e.kopf = werte.versatz.value_or(satz.versatz);
    e.crc = satz.crc;
    e.methode = satz.methode;
    e.verschluesselt = (satz.schalter & (SchalterVerschluesselt | SchalterStarkVerschluesselt)) != 0;
    e.ordner = e.name.ends_with('/');
    // Zero: the tool wrote no mode at all.
    if ((satz.gemacht >> 8) == SystemUnix && (satz.externeAttribute >> 16) != 0)
      e.unixModus = satz.externeAttribute >> 16;
    // The member lies before the central directory, whatever its data holds.
    if (e.kopf > verzeichnisAnfang || verzeichnisAnfang - e.kopf < LokalerKopf::Laenge) WirfVerzeichnisKaputt();
    eintraege.push_back(std::move(e));
    saetze.push_back(satz);
  }
  if (stelle != verzeichnis.size()) WirfVerzeichnisKaputt();
  return eintraege;
}

std::uint64_t ZipArchiv::Archiv::Datenanfang(const ZipArchiv::Eintrag& eintrag,
                                             const Zentraleintrag* vergleichen) const {
  unsigned char kopfBytes[LokalerKopf::Laenge];
  if (!LiesAn(eintrag.kopf, kopfBytes, sizeof kopfBytes) || Kennung(kopfBytes) != LokalerKopf::Signatur)
    WirfKaputt("Der lokale Kopf von " + Genannt(eintrag.name) + " fehlt.");
  const LokalerKopf kopf = LokalerKopf::Aus(kopfBytes);
  const std::uint64_t anfang = eintrag.kopf + LokalerKopf::Laenge + kopf.nameLaenge + kopf.extraLaenge;
  // The data must end before the central directory.
  if (anfang > verzeichnisAnfang || verzeichnisAnfang - anfang < eintrag.gepackt)
    WirfKaputt("Die Daten von " + Genannt(eintrag.name) + " reichen in das zentrale Verzeichnis.");
  if (vergleichen == nullptr) return anfang;

  // Name, method and time as in the central directory; the sizes and the CRC too,
  // unless they follow the data (then the local header holds zeros).
  std::string variabel(std::size_t{kopf.nameLaenge} + kopf.extraLaenge, '\0');
  LiesGenau(eintrag.kopf + LokalerKopf::Laenge, variabel.data(), variabel.size());
  const std::string_view name(variabel.data(), kopf.nameLaenge);
  Zip64Werte werte;
  const bool zip64 =
      LiesZip64(std::string_view(variabel).substr(kopf.nameLaenge), kopf.groesse == Marke32, kopf.gepackt == Marke32,
                false, werte);
  const std::uint64_t groesse = werte.groesse.value_or(kopf.groesse);
  const std::uint64_t gepackt = werte.gepackt.value_or(kopf.gepackt);
  const bool nachDenDaten = (kopf.schalter & SchalterDatenbeschreibung) && kopf.crc == 0 &&
                            (groesse == 0 || kopf.groesse == Marke32) && (gepackt == 0 || kopf.gepackt == Marke32);
  const bool gleich = name == eintrag.name && kopf.methode == vergleichen->methode &&
                      kopf.zeit == vergleichen->zeit && kopf.datum == vergleichen->datum &&
                      (nachDenDaten || (zip64 && kopf.crc == eintrag.crc && groesse == eintrag.groesse &&
                                        gepackt == eintrag.gepackt));
  if (!gleich)
    WirfKaputt("Der lokale Kopf von " + Genannt(eintrag.name) + " widerspricht dem zentralen Verzeichnis.");
  return anfang;
}

// ---- Reading one member ----

struct ZipArchiv::Leser::Zustand {
  static constexpr std::size_t Eingang = 64 * 1024;

  std::shared_ptr<const ZipArchiv::Archiv> archiv;  // keeps the file open while reading
  std::string name;
  std::uint64_t stelle = 0;  // of the next packed byte
  std::uint64_t rest = 0;    // packed bytes not yet read
  std::uint32_t erwartet = 0;
  std::uint32_t crc = 0;
  bool gepackt = false;
  bool fertig = false;
  z_stream strom{};
  bool stromOffen = false;
  std::unique_ptr<unsigned char[]> eingang;

  ~Zustand() {
    if (stromOffen) inflateEnd(&strom);
  }

  void Zaehle(const void* daten, std::size_t anzahl) {
    crc = static_cast<std::uint32_t>(crc32_z(crc, static_cast<const Bytef*>(daten), anzahl));
  }
  void Ende() {
    fertig = true;
    if (crc != erwartet) WirfKaputt("CRC-Fehler in " + Genannt(name) + ".");
  }
  std::size_t LiesGespeichert(void* ziel, std::size_t groesse);
  std::size_t LiesGepackt(void* ziel, std::size_t groesse);
};

std::size_t ZipArchiv::Leser::Zustand::LiesGespeichert(void* ziel, std::size_t groesse) {
  const auto anzahl = static_cast<std::size_t>(std::min<std::uint64_t>(groesse, rest));
  if (anzahl == 0) {
    Ende();
    return 0;
  }
  archiv->LiesGenau(stelle, ziel, anzahl);
  stelle += anzahl;
  rest -= anzahl;
  Zaehle(ziel, anzahl);
  if (rest == 0) Ende();
  return anzahl;
}

std::size_t ZipArchiv::Leser::Zustand::LiesGepackt(void* ziel, std::size_t groesse) {
  const auto platz = static_cast<uInt>(std::min<std::size_t>(groesse, UINT_MAX));
  strom.next_out = static_cast<Bytef*>(ziel);
  strom.avail_out = platz;
  for (;;) {
    if (strom.avail_in == 0 && rest > 0) {
      const auto anzahl = static_cast<std::size_t>(std::min<std::uint64_t>(Eingang, rest));
      archiv->LiesGenau(stelle, eingang.get(), anzahl);
      stelle += anzahl;
      rest -= anzahl;
      strom.next_in = eingang.get();
      strom.avail_in = static_cast<uInt>(anzahl);
    }
    const int ergebnis = inflate(&strom, Z_NO_FLUSH);
    const std::size_t erzeugt = platz - strom.avail_out;
    Zaehle(ziel, erzeugt);
    if (ergebnis == Z_STREAM_END) {
      Ende();
      return erzeugt;
    }
    if (ergebnis == Z_MEM_ERROR) throw std::bad_alloc();
    if (ergebnis != Z_OK && ergebnis != Z_BUF_ERROR)
      WirfKaputt("Die gepackten Daten von " + Genannt(name) + " sind beschädigt" +
                 (strom.msg != nullptr ? std::string(": ") + strom.msg : std::string()) + ".");
    if (erzeugt > 0) return erzeugt;
    if (strom.avail_in == 0 && rest == 0) WirfKaputt("Die gepackten Daten von " + Genannt(name) + " brechen ab.");
  }
}

ZipArchiv::Leser::Leser(std::unique_ptr<Zustand> zustand) : zustand_(std::move(zustand)) {}
ZipArchiv::Leser::~Leser() = default;
ZipArchiv::Leser::Leser(Leser&&) noexcept = default;
ZipArchiv::Leser& ZipArchiv::Leser::operator=(Leser&&) noexcept = default;

std::size_t ZipArchiv::Leser::Lies(void* ziel, std::size_t groesse) {
  if (!zustand_) WirfArgument("leser");
  if (zustand_->fertig || groesse == 0) return 0;
  return zustand_->gepackt ? zustand_->LiesGepackt(ziel, groesse) : zustand_->LiesGespeichert(ziel, groesse);
}

// ---- The archive ----

ZipArchiv::ZipArchiv(std::shared_ptr<Archiv> archiv, std::vector<Eintrag> eintraege, Pruefung pruefung)
    : archiv_(std::move(archiv)), eintraege_(std::move(eintraege)), pruefung_(pruefung) {
  namen_.reserve(eintraege_.size());
  // The first one wins.
  for (std::size_t i = 0; i < eintraege_.size(); ++i) namen_.try_emplace(eintraege_[i].name, i);
}
ZipArchiv::ZipArchiv(ZipArchiv&&) noexcept = default;
ZipArchiv& ZipArchiv::operator=(ZipArchiv&&) noexcept = default;
ZipArchiv::~ZipArchiv() = default;

ZipArchiv ZipArchiv::Oeffne(const std::filesystem::path& datei, Pruefung pruefung, Grenzen grenzen) {
  // Our own descriptor: refuses what is not a regular file without blocking and
  // is closed on exec, so no product process inherits the package.
  return AusDatei(dateien::OeffneZumLesen(datei), datei, pruefung, grenzen);
}

ZipArchiv ZipArchiv::Oeffne(const dateien::Deskriptor& datei, Pruefung pruefung, Grenzen grenzen) {
  if (!datei.Offen()) WirfArgument("datei");
  return AusDatei(dateien::Verdopple(datei, "Öffnen des Pakets"), "Paket", pruefung, grenzen);
}

ZipArchiv ZipArchiv::AusDatei(dateien::Deskriptor datei, std::filesystem::path anzeige, Pruefung pruefung,
                              Grenzen grenzen) {
  auto archiv = std::make_shared<Archiv>();
  archiv->datei = std::move(datei);
  archiv->anzeige = std::move(anzeige);
  archiv->laenge = archiv->datei.Groesse(archiv->anzeige);

  const std::optional<Rahmen> rahmen = archiv->LiesRahmen(grenzen);
  if (!rahmen) WirfKaputt("Die Datei ist kein ZIP-Archiv.");
  archiv->verzeichnisAnfang = rahmen->verzeichnisAnfang;
  std::vector<Zentraleintrag> saetze;
  std::vector<Eintrag> eintraege = archiv->LiesVerzeichnis(*rahmen, saetze);

  // Nothing before the first member: it begins at offset 0, and so does its local header.
  if (!eintraege.empty()) {
    unsigned char anfang[4];
    if (eintraege.front().kopf != 0 || !archiv->LiesAn(0, anfang, sizeof anfang) ||
        Kennung(anfang) != LokalerKopf::Signatur)
      WirfFremd();
  }

  if (pruefung == Pruefung::Voll) {
    std::unordered_set<std::string_view> namen;
    namen.reserve(eintraege.size());
    for (const Eintrag& e : eintraege) {
      if (!namen.insert(e.name).second)
        throw Abgewiesen(Abgewiesen::Grund::DoppelterName,
                         text::Zitat(text::Gekuerzt(e.name, 60)) + " steht doppelt im Paket.");
    }
    archiv->daten.reserve(eintraege.size());
    for (std::size_t i = 0; i < eintraege.size(); ++i)
      archiv->daten.push_back(archiv->Datenanfang(eintraege[i], &saetze[i]));
  }
  return ZipArchiv(std::move(archiv), std::move(eintraege), pruefung);
}

const ZipArchiv::Eintrag* ZipArchiv::Finde(std::string_view name) const noexcept {
  if (!archiv_) return nullptr;
  auto treffer = namen_.find(name);
  return treffer == namen_.end() ? nullptr : &eintraege_[treffer->second];
}

ZipArchiv::Leser ZipArchiv::Oeffne(const Eintrag& eintrag) const {
  if (!archiv_ || eintrag.index >= eintraege_.size() || eintraege_[eintrag.index].name != eintrag.name ||
      eintraege_[eintrag.index].kopf != eintrag.kopf)
    WirfArgument("eintrag");
  const Eintrag& eigener = eintraege_[eintrag.index];
  if (eigener.verschluesselt) WirfKaputt(Genannt(eigener.name) + " ist verschlüsselt.");
  if (eigener.methode != MethodeGespeichert && eigener.methode != MethodeDeflate)
    WirfKaputt(Genannt(eigener.name) + " ist mit einer nicht unterstützten Methode (" +
               std::to_string(eigener.methode) + ") gepackt.");

  auto zustand = std::make_unique<Leser::Zustand>();
  zustand->archiv = archiv_;
  zustand->name = eigener.name;
  zustand->stelle = archiv_->daten.empty() ? archiv_->Datenanfang(eigener, nullptr) : archiv_->daten[eigener.index];
  zustand->rest = eigener.gepackt;
  zustand->erwartet = eigener.crc;
  zustand->gepackt = eigener.methode == MethodeDeflate;
  if (zustand->gepackt) {
    zustand->eingang = std::make_unique_for_overwrite<unsigned char[]>(Leser::Zustand::Eingang);
    // Raw deflate data, without a zlib header.
    const int ergebnis = inflateInit2(&zustand->strom, -MAX_WBITS);
    if (ergebnis == Z_MEM_ERROR) throw std::bad_alloc();
    if (ergebnis != Z_OK) throw Fehler(Fehlerart::UngueltigeOperation, "zlib lässt sich nicht einrichten.");
    zustand->stromOffen = true;
  }
  return Leser(std::move(zustand));
}

std::optional<std::string> ZipArchiv::LiesGanz(const Eintrag& eintrag, std::uint64_t hoechstens) const {
  if (eintrag.groesse > hoechstens) return std::nullopt;
  Leser leser = Oeffne(eintrag);
  std::string inhalt;
  inhalt.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(eintrag.groesse, 1 << 20)));
  char puffer[65536];
  for (;;) {
    // Never ask for more than one byte past the limit: that byte alone proves "too large".
    std::uint64_t rest = hoechstens - inhalt.size();
    std::size_t gelesen = leser.Lies(puffer, rest < sizeof puffer ? static_cast<std::size_t>(rest) + 1 : sizeof puffer);
    if (gelesen == 0) return inhalt;
    if (inhalt.size() + gelesen > hoechstens) return std::nullopt;
    inhalt.append(puffer, gelesen);
  }
}

}  // namespace velmar
