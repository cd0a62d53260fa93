/*
 * Checks ZipArchiv against archives made by python's zipfile, by hand-packed headers, by Info-ZIP
 * and by BaueZip. The suite builds most of them once in a shared folder; the tests then open them
 * by name, look up entries and read members whole or through a Leser. Ambiguous or malformed
 * archives are refused on opening, damaged or unreadable members only on reading, and a member
 * larger than the caller's bound gives nullopt instead of an error. Errors arrive as Fehler, whose
 * Art tells the kind, or as the more specific Abgewiesen, whose Warum gives the reason.
 */
#include "Plattform/ZipArchiv.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Zip.h"
#include "Testhilfe/Dateisystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace velmar {
namespace {

namespace fs = std::filesystem;
using test::Lies;
using test::Schreibe;

// Archives from python's zipfile, and hand-made ones (struct) where a fault is
// the point: every byte of a local header and of the central directory is
// written as the case needs it.
constexpr std::string_view Archivbauer = R"PY(
import os, struct, sys, zipfile, zlib

aus = sys.argv[1]
def schreibe(name, daten):
    with open(os.path.join(aus, name), "wb") as f:
        f.write(daten)

def von_hand(eintraege):
    lokal = b""; zentral = b""
    for e in eintraege:
        name = e["name"]; roh = e["daten"]; methode = e.get("methode", 0)
        if methode == 8:
            c = zlib.compressobj(9, zlib.DEFLATED, -15)
            gepackt = c.compress(roh) + c.flush()
        else:
            gepackt = roh
        gepackt = e.get("verdorben", lambda g: g)(gepackt)
        crc = e.get("crc", zlib.crc32(roh))
        groesse = e.get("groesse", len(roh))
        schalter = e.get("schalter", 0)
        lokaler_name = e.get("lokaler_name", name)
        versatz = len(lokal)
        lokal += struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, schalter, methode, 0, 0x21, crc,
                             len(gepackt), groesse, len(lokaler_name), 0) + lokaler_name + gepackt
        zentral += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, e.get("gemacht", 20), 20, schalter,
                               methode, 0, 0x21, crc, len(gepackt), groesse, len(name), 0, 0, 0, 0,
                               e.get("attribute", 0), versatz) + name
    ende = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, len(eintraege), len(eintraege),
                       len(zentral), len(lokal), 0)
    return lokal + zentral + ende

with zipfile.ZipFile(os.path.join(aus, "python.zip"), "w") as z:
    z.writestr("a.txt", "hallo welt\n" * 100, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("ordner/", "")
    z.writestr("ordner/b.bin", bytes(range(256)))
    z.writestr("A.TXT", "gross")
    z.writestr("leer", "")

unix = 3 << 8 | 20
schreibe("namen.zip", von_hand([
    dict(name=b"../x", daten=b"1"),
    dict(name=b"/abs", daten=b"2"),
    dict(name=b"kaputt\xff\xfe", daten=b"3"),
    dict(name=b"cp437-\x84", daten=b"4"),
    dict(name="grün/ä".encode(), daten=b"5", schalter=0x800),
    dict(name=b"programm", daten=b"6", gemacht=unix, attribute=0o100755 << 16),
    dict(name=b"ohne-modus", daten=b"7", gemacht=unix, attribute=0),
]))

with zipfile.ZipFile(os.path.join(aus, "doppelt.zip"), "w") as z:
    import warnings; warnings.simplefilter("ignore")
    z.writestr("x", "eins")
    z.writestr("x", "zwei")
schreibe("kopf-anders.zip", von_hand([dict(name=b"harmlos.txt", lokaler_name=b"boese.exe", daten=b"x")]))
schreibe("utf8-falsch.zip", von_hand([dict(name=b"kaputt\xff", daten=b"x", schalter=0x800)]))
python = open(os.path.join(aus, "python.zip"), "rb").read()
schreibe("abgeschnitten.zip", python[:-30])
schreibe("kopf-fehlt.zip", python[:-22])
schreibe("kein-zip.zip", b"Dies ist kein ZIP-Archiv.\n" * 10)
schreibe("leer.zip", b"")

schreibe("crc-gespeichert.zip", von_hand([dict(name=b"m", daten=b"hallo welt", crc=1234)]))
schreibe("crc-gepackt.zip", von_hand([dict(name=b"m", daten=b"hallo welt" * 100, methode=8, crc=1234)]))
def kippe(g):
    mitte = len(g) // 2
    return g[:mitte] + bytes(b ^ 0x55 for b in g[mitte:mitte + 8]) + g[mitte + 8:]
schreibe("verdorben.zip", von_hand([dict(name=b"m", daten=os.urandom(5000) * 4, methode=8, verdorben=kippe)]))
schreibe("methode.zip", von_hand([dict(name=b"m", daten=b"abc", methode=77)]))

# One archive and nothing else, or bytes around it.
with zipfile.ZipFile(os.path.join(aus, "ohne-mitglieder.zip"), "w"):
    pass
with zipfile.ZipFile(os.path.join(aus, "mit-kommentar.zip"), "w") as z:
    z.writestr("a", "x")
    z.comment = b"ein Kommentar"
schreibe("davor.zip", b"MZ" + bytes(500))
with zipfile.ZipFile(os.path.join(aus, "davor.zip"), "a") as z:  # offsets from the file's start
    z.writestr("a", "x")
schreibe("danach.zip", python + b"\0")
schreibe("kommentar-danach.zip", python[:-2] + struct.pack("<H", 3) + b"abcd")
with zipfile.ZipFile(os.path.join(aus, "zip-im-kommentar.zip"), "w") as z:
    z.writestr("a", "x")
    z.comment = python
with zipfile.ZipFile(os.path.join(aus, "endsatz-im-kommentar.zip"), "w") as z:
    z.writestr("a", "x")
    z.comment = b"PK\x05\x06" + bytes(30)
# The central directory starts later than its end record says: a gap.
luecke = bytearray(von_hand([dict(name=b"a", daten=b"x")]))
schreibe("luecke.zip", bytes(luecke[:-22]) + b"\0" * 4 + bytes(luecke[-22:]))

# Above 2 GiB: a stored member of 3 GiB that is never read (a hole in the file, so
# it costs nothing), then a small one whose local header lies beyond 3 GiB.
def kopf(name, crc, groesse):
    return struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 0, 0, 0x21, crc, groesse, groesse, len(name), 0) + name
with open(os.path.join(aus, "gross.zip"), "wb") as f:
    gross = 3 << 30
    f.write(kopf(b"gross", 0, gross))
    f.seek(gross, 1)
    klein = f.tell()
    f.write(kopf(b"klein", zlib.crc32(b"ok"), 2) + b"ok")
    anfang = f.tell()
    zentral = b""
    for name, crc, groesse, versatz in ((b"gross", 0, gross, 0), (b"klein", zlib.crc32(b"ok"), 2, klein)):
        zentral += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, 0, 0, 0x21, crc, groesse, groesse,
                               len(name), 0, 0, 0, 0, 0, versatz) + name
    f.write(zentral + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, 2, 2, len(zentral), anfang, 0))

null = bytes(1 << 20)
schreibe("untertrieben.zip", von_hand([dict(name=b"m", daten=null, methode=8, groesse=10)]))
schreibe("uebertrieben.zip", von_hand([dict(name=b"m", daten=null, methode=8, groesse=2 << 20)]))
)PY";

// Holds one folder for the whole suite, since building the archives takes several program runs.
// The tests share its files and must leave them as they are; a test that needs another archive
// writes it under a name of its own.
class ZipArchivTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (auto fehlt = test::WirtsprogrammeFehlen()) GTEST_SKIP() << *fehlt;
    ordner_ = std::make_unique<test::TempOrdner>();
    // The script gets the target folder as its only argument and writes its archives there. If it
    // fails, its output becomes the message of the assertion.
    Schreibe(*ordner_ / "bau.py", Archivbauer);
    auto python = test::Fuehre({"python3", (*ordner_ / "bau.py").string(), ordner_->Pfad().string()});
    ASSERT_EQ(python.code, 0) << python.text;

    // Info-ZIP, with Unix modes, a folder and a symbolic link kept as a link (-y),
    // made by the tools' own system (on Windows under Wine: the host's).
    fs::path quelle = *ordner_ / "quelle";
    // The contents written here are what later tests expect back, such as "tief" from
    // unter/tief.txt.
    Schreibe(quelle / "daten.txt", "Daten\n");
    Schreibe(quelle / "run.sh", "#!/bin/sh\n");
    Schreibe(quelle / "unter" / "tief.txt", "tief");
    // The modes are set explicitly so that they don't depend on the umask; the mode test expects
    // exactly 0644 and 0755. The link target is relative, so the stored link reads "daten.txt"
    // wherever the folder lies.
    test::FuehreOderWirf({"sh", "-c", "chmod 0644 daten.txt && chmod 0755 run.sh && ln -s daten.txt verweis"}, quelle);
    auto zip = test::Fuehre({"zip", "-q", "-r", "-y", (*ordner_ / "infozip.zip").string(), "."}, quelle);
    ASSERT_EQ(zip.code, 0) << zip.text;
    // ZIP64 records throughout (files only: the reader takes Info-ZIP's ZIP64 folder entries for inconsistent).
    auto zip64 = test::Fuehre(
        {"zip", "-q", "-fz", (*ordner_ / "infozip64.zip").string(), "daten.txt", "unter/tief.txt", "run.sh"}, quelle);
    ASSERT_EQ(zip64.code, 0) << zip64.text;
    // -P encrypts the member with a password that no test hands to the reader: the entry can be
    // listed but not read.
    auto geheim = test::Fuehre({"zip", "-q", "-P", "geheim", (*ordner_ / "geheim.zip").string(), "daten.txt"}, quelle);
    ASSERT_EQ(geheim.code, 0) << geheim.text;
  }
  // Releases the folder when the suite ends instead of leaving it to the destruction of static
  // objects.
  static void TearDownTestSuite() { ordner_.reset(); }

  static fs::path Pfad(std::string_view name) { return *ordner_ / name; }
  // Uses the default check, which is Pruefung::Voll. Tests of the lighter check call
  // ZipArchiv::Oeffne themselves.
  static ZipArchiv Oeffne(std::string_view name) { return ZipArchiv::Oeffne(Pfad(name)); }

  // A missing name ends the test with an exception that names it, instead of a null dereference.
  // The reference points into the archive's own list, so the archive must outlive it.
  static const ZipArchiv::Eintrag& Eintrag(const ZipArchiv& archiv, std::string_view name) {
    const ZipArchiv::Eintrag* e = archiv.Finde(name);
    if (e == nullptr) throw std::runtime_error("kein Eintrag " + std::string(name));
    return *e;
  }

  static std::unique_ptr<test::TempOrdner> ordner_;
};

std::unique_ptr<test::TempOrdner> ZipArchivTest::ordner_;

// Only Fehler is caught; any other exception escapes and fails the test. Nullopt means that
// nothing was thrown. The result is a copy as plain Fehler, so tests that need Warum() catch
// ZipArchiv::Abgewiesen themselves.
std::optional<Fehler> FehlerDes(const std::function<void()>& aufruf) {
  try {
    aufruf();
  } catch (const Fehler& f) {
    return f;
  }
  return std::nullopt;
}

// Reads until Lies returns 0, appending only the n bytes that the call delivered. Errors pass
// through to the caller, which is how the damage test sees a bad checksum behind the last piece.
std::string LiesStueckweise(ZipArchiv::Leser& leser, std::size_t stueck) {
  std::string inhalt;
  std::vector<char> puffer(stueck);
  while (std::size_t n = leser.Lies(puffer.data(), puffer.size())) inhalt.append(puffer.data(), n);
  return inhalt;
}

// zipfile writes the central directory in the order of the writestr calls, so everything can be
// checked by position. Of the five names only "ordner/" at index 1 ends in a slash, and only it
// counts as a folder.
TEST_F(ZipArchivTest, ListetInDerReihenfolgeDesZentralverzeichnisses) {
  ZipArchiv archiv = Oeffne("python.zip");
  const auto& e = archiv.Eintraege();
  ASSERT_EQ(e.size(), 5u);
  const std::vector<std::string> namen = {"a.txt", "ordner/", "ordner/b.bin", "A.TXT", "leer"};
  for (std::size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].name, namen[i]);
    EXPECT_EQ(e[i].index, i);
    EXPECT_TRUE(e[i].namenGueltig);
    EXPECT_FALSE(e[i].verschluesselt);
    EXPECT_EQ(e[i].ordner, i == 1);
  }
  // Method 8 is deflate and 0 is stored. "hallo welt\n" has 11 bytes, so 100 repeats give 1100,
  // and such repetitive text must pack smaller. The stored member keeps its 256 bytes.
  EXPECT_EQ(e[0].methode, 8);
  EXPECT_EQ(e[0].groesse, 1100u);
  EXPECT_LT(e[0].gepackt, e[0].groesse);
  EXPECT_EQ(e[0].crc, 0xa0da126fu);
  EXPECT_EQ(e[2].methode, 0);
  EXPECT_EQ(e[2].gepackt, 256u);

  // Every byte value occurs once, so a newline conversion or a stop at the zero byte would show.
  // The bounds 256 and, for the empty member, 0 equal the sizes exactly and must still pass.
  std::string bytes(256, '\0');
  for (int i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(i);
  EXPECT_EQ(archiv.LiesGanz(e[2], 256), bytes);
  EXPECT_EQ(archiv.LiesGanz(e[3], 100), "gross");
  EXPECT_EQ(archiv.LiesGanz(e[4], 0), "");
}

TEST_F(ZipArchivTest, FindetNurDenExaktenNamen) {
  ZipArchiv archiv = Oeffne("python.zip");
  EXPECT_EQ(Eintrag(archiv, "a.txt").index, 0u);
  EXPECT_EQ(Eintrag(archiv, "A.TXT").index, 3u);
  EXPECT_EQ(Eintrag(archiv, "ordner/").index, 1u);
  // Near misses of existing names: other case, a folder without its slash, a leading slash or dot.
  // The last one is six bytes long with a zero byte at its end; a comparison as C strings would
  // take it for "a.txt".
  const std::vector<std::string> fehlende = {"A.txt", "ordner", "/a.txt", "./a.txt", "", std::string("a.txt\0", 6)};
  for (const std::string& name : fehlende) EXPECT_EQ(archiv.Finde(name), nullptr) << name;

  // An entry of another archive is no entry of this one.
  ZipArchiv andere = Oeffne("namen.zip");
  // Index 3 exists in both archives, as "A.TXT" here and "cp437-\x84" there, so checking the range
  // of the index alone would let the foreign entry through.
  auto fremd = FehlerDes([&] { archiv.Oeffne(andere.Eintraege()[3]); });
  ASSERT_TRUE(fremd);
  EXPECT_EQ(fremd->Art(), Fehlerart::Argument);
}

TEST_F(ZipArchivTest, InfoZipModusOrdnerUndVerweis) {
  ZipArchiv archiv = Oeffne("infozip.zip");
  // unixModus holds the file type bits together with the permissions, hence the combination with
  // ArtDatei.
  EXPECT_EQ(Eintrag(archiv, "run.sh").unixModus, test::ArtDatei | 0755);
  EXPECT_EQ(Eintrag(archiv, "daten.txt").unixModus, test::ArtDatei | 0644);
  const auto& unter = Eintrag(archiv, "unter/");
  EXPECT_TRUE(unter.ordner);
  ASSERT_TRUE(unter.unixModus);
  // Only the type bits are compared, because the setup never fixes the permissions of this folder.
  EXPECT_EQ(*unter.unixModus & test::ArtMaske, test::ArtOrdner);
  const auto& verweis = Eintrag(archiv, "verweis");
  ASSERT_TRUE(verweis.unixModus);
  EXPECT_EQ(*verweis.unixModus & test::ArtMaske, test::ArtLink);
  // The content of a stored symbolic link is its target path. Reading the entry gives that text,
  // not the content of daten.txt.
  EXPECT_EQ(archiv.LiesGanz(verweis, 100), "daten.txt");
  EXPECT_EQ(archiv.LiesGanz(Eintrag(archiv, "unter/tief.txt"), 100), "tief");
}

// namenGueltig judges only the text encoding: "../x" and "/abs" count as valid and come back
// unchanged. It says nothing about where such a path would lead when unpacked.
TEST_F(ZipArchivTest, HandgemachteNamenBleibenRohUndLesbar) {
  ZipArchiv archiv = Oeffne("namen.zip");
  struct Fall {
    std::string name;
    bool gueltig;
    std::string inhalt;
  };
  const std::vector<Fall> faelle = {
      {"../x", true, "1"},
      {"/abs", true, "2"},
      {"kaputt\xff\xfe", false, "3"},
      // CP437 without the UTF-8 flag: kept as stored, not converted behind our back.
      {"cp437-\x84", false, "4"},
      {"grün/ä", true, "5"},
  };
  for (const Fall& f : faelle) {
    const auto& e = Eintrag(archiv, f.name);
    EXPECT_EQ(e.namenGueltig, f.gueltig) << f.name;
    EXPECT_EQ(archiv.LiesGanz(e, 10), f.inhalt) << f.name;
    EXPECT_EQ(e.unixModus, std::nullopt) << f.name;  // made on DOS
  }
  // The script marks this entry as made on Unix (3 in the high byte) and puts the mode into the
  // upper 16 bits of the attributes. The second entry is marked the same way but has attributes of
  // 0, which must read as no mode rather than as mode 0.
  EXPECT_EQ(Eintrag(archiv, "programm").unixModus, test::ArtDatei | 0755);
  EXPECT_EQ(Eintrag(archiv, "ohne-modus").unixModus, std::nullopt);
}

TEST_F(ZipArchivTest, VerschluesseltUndUnbekannteMethodeWerdenNichtGelesen) {
  ZipArchiv geheim = Oeffne("geheim.zip");
  const auto& e = Eintrag(geheim, "daten.txt");
  EXPECT_TRUE(e.verschluesselt);
  ZipArchiv methode = Oeffne("methode.zip");
  EXPECT_EQ(methode.Eintraege()[0].methode, 77);
  // The pairs hold pointers, so both archives and their entries stay the ones opened above. The
  // bound of 100 exceeds both members (6 and 3 bytes); the error therefore cannot stem from the
  // size.
  for (auto [archiv, eintrag] : {std::pair{&geheim, &e}, std::pair{&methode, &methode.Eintraege()[0]}}) {
    auto fehler = FehlerDes([&] { archiv->LiesGanz(*eintrag, 100); });
    ASSERT_TRUE(fehler);
    EXPECT_EQ(fehler->Art(), Fehlerart::UngueltigeDaten) << fehler->what();
  }
}

// An end record without a comment has 22 bytes: kopf-fehlt.zip lacks exactly those,
// abgeschnitten.zip also the last 8 bytes of the central directory. utf8-falsch.zip claims UTF-8
// through flag 0x800 for a name containing 0xFF and is refused, while the invalid name in
// namen.zip has no such flag and is merely marked.
TEST_F(ZipArchivTest, VerweigertUngueltigeUndMehrdeutigeArchive) {
  // Duplicate names and a local header naming another file than the central
  // directory would let two readers see different members.
  for (std::string_view name : {"kein-zip.zip", "leer.zip", "abgeschnitten.zip", "kopf-fehlt.zip", "doppelt.zip",
                                "kopf-anders.zip", "utf8-falsch.zip"}) {
    auto fehler = FehlerDes([&] { Oeffne(name); });
    ASSERT_TRUE(fehler) << name;
    EXPECT_EQ(fehler->Art(), Fehlerart::UngueltigeDaten) << name << ": " << fehler->what();
    EXPECT_STRNE(fehler->what(), "") << name;
  }
}

TEST_F(ZipArchivTest, EinDoppelterNameWirdGenannt) {
  // Ten characters above the limit: the message must show 60 of them and then the ellipsis.
  const std::string lang(70, 'n');
  const std::vector<std::pair<std::vector<test::Zipeintrag>, std::string>> faelle = {
      {{{"a", "1"}, {"b", "2"}, {"a", "3"}}, "„a“ steht doppelt im Paket."},
      {{{"ordner/ä.txt", "1"}, {"ordner/ä.txt", "2"}}, "„ordner/ä.txt“ steht doppelt im Paket."},
      // Shortened like every member name in a message, to 60 code units.
      {{{lang, "1"}, {lang, "2"}}, "„" + std::string(60, 'n') + "…“ steht doppelt im Paket."},
  };
  for (const auto& [eintraege, meldung] : faelle) {
    // Each case rebuilds the same file. The archives opened below are temporaries and are gone
    // before the next round writes to it.
    const fs::path datei = *ordner_ / "doppelt-genannt.zip";
    test::BaueZip(datei, eintraege);
    try {
      ZipArchiv::Oeffne(datei);
      ADD_FAILURE() << meldung << ": geöffnet";
    } catch (const ZipArchiv::Abgewiesen& abgewiesen) {
      EXPECT_EQ(abgewiesen.Warum(), ZipArchiv::Abgewiesen::Grund::DoppelterName);
      // The whole text is compared, so a change to the wording, the quotation marks or the
      // shortening must be made here as well.
      EXPECT_EQ(abgewiesen.what(), meldung);
    }
    // The first look opens it, as before.
    EXPECT_EQ(ZipArchiv::Oeffne(datei, ZipArchiv::Pruefung::NurVerzeichnis).Eintraege().size(), eintraege.size());
  }
}

// A look at the central directory alone lists the very entries the full check
// lists; it opens what only local headers or a second entry of one name give
// away (the first entry of the name is found), and still refuses what is no
// archive.
TEST_F(ZipArchivTest, NurVerzeichnisListetDasselbeOhneKopfzeilenZuPruefen) {
  using Pruefung = ZipArchiv::Pruefung;
  for (std::string_view name : {"python.zip", "infozip.zip", "namen.zip"}) {
    SCOPED_TRACE(name);
    ZipArchiv voll = Oeffne(name);
    ZipArchiv verzeichnis = ZipArchiv::Oeffne(Pfad(name), Pruefung::NurVerzeichnis);
    EXPECT_EQ(voll.Geprueft(), Pruefung::Voll);
    EXPECT_EQ(verzeichnis.Geprueft(), Pruefung::NurVerzeichnis);
    ASSERT_EQ(verzeichnis.Eintraege().size(), voll.Eintraege().size());
    for (std::size_t i = 0; i < voll.Eintraege().size(); ++i) {
      const auto& a = voll.Eintraege()[i];
      const auto& b = verzeichnis.Eintraege()[i];
      EXPECT_EQ(std::tie(a.index, a.name, a.namenGueltig, a.groesse, a.gepackt, a.crc, a.methode, a.ordner,
                         a.unixModus),
                std::tie(b.index, b.name, b.namenGueltig, b.groesse, b.gepackt, b.crc, b.methode, b.ordner,
                         b.unixModus));
      // Finde must return the address of the element in the archive's own list, not an equal copy.
      // This can be asked of every entry because no name occurs twice in these three archives.
      EXPECT_EQ(verzeichnis.Finde(a.name), &b);
      EXPECT_EQ(verzeichnis.LiesGanz(b, 1 << 20), voll.LiesGanz(a, 1 << 20)) << a.name;
    }
  }

  // Both entries are listed, but the name leads to the first one: "eins" is read, not "zwei".
  ZipArchiv doppelt = ZipArchiv::Oeffne(Pfad("doppelt.zip"), Pruefung::NurVerzeichnis);
  ASSERT_EQ(doppelt.Eintraege().size(), 2u);
  EXPECT_EQ(doppelt.Finde("x"), &doppelt.Eintraege()[0]);
  EXPECT_EQ(doppelt.LiesGanz(*doppelt.Finde("x"), 10), "eins");
  // The local header says boese.exe, the central directory harmlos.txt. With this check the
  // central name counts, and the data can still be read.
  ZipArchiv anders = ZipArchiv::Oeffne(Pfad("kopf-anders.zip"), Pruefung::NurVerzeichnis);
  EXPECT_EQ(anders.LiesGanz(Eintrag(anders, "harmlos.txt"), 10), "x");

  // The list of the full check without doppelt.zip and kopf-anders.zip. utf8-falsch.zip stays in
  // it because its bad name already stands in the central directory.
  for (std::string_view name : {"kein-zip.zip", "leer.zip", "abgeschnitten.zip", "kopf-fehlt.zip", "utf8-falsch.zip"}) {
    auto fehler = FehlerDes([&] { ZipArchiv::Oeffne(Pfad(name), Pruefung::NurVerzeichnis); });
    ASSERT_TRUE(fehler) << name;
    EXPECT_EQ(fehler->Art(), Fehlerart::UngueltigeDaten) << name << ": " << fehler->what();
  }
}

// An archive is opened only when the file is that archive and nothing else, with
// either check: bytes before its first member or after its end record (and its
// comment), a gap before the end record, or an end record in its comment.
TEST_F(ZipArchivTest, NurEinArchivOhneFremdeBytes) {
  using Pruefung = ZipArchiv::Pruefung;
  // davor.zip has correct offsets, but its first member starts only after 502 other bytes.
  // danach.zip carries one byte too many; kommentar-danach.zip declares a comment of 3 bytes and
  // has 4. The next two hide a whole archive or just an end record signature in a comment, and
  // luecke.zip has 4 zero bytes before its end record.
  for (std::string_view name : {"davor.zip", "danach.zip", "kommentar-danach.zip", "zip-im-kommentar.zip",
                                "endsatz-im-kommentar.zip", "luecke.zip"}) {
    for (Pruefung pruefung : {Pruefung::Voll, Pruefung::NurVerzeichnis}) {
      SCOPED_TRACE(std::string(name) + (pruefung == Pruefung::Voll ? " voll" : " nur Verzeichnis"));
      // Abgewiesen is also a Fehler, so its handler has to come first; in the other order, the
      // expected refusal would be reported as a wrong one.
      try {
        ZipArchiv::Oeffne(Pfad(name), pruefung);
        ADD_FAILURE() << "geöffnet";
      } catch (const ZipArchiv::Abgewiesen& abgewiesen) {
        EXPECT_EQ(abgewiesen.Warum(), ZipArchiv::Abgewiesen::Grund::FremdeDaten);
        EXPECT_EQ(abgewiesen.Art(), Fehlerart::UngueltigeDaten);
      } catch (const Fehler& fehler) {
        ADD_FAILURE() << "anders abgelehnt: " << fehler.what();
      }
    }
  }
  // The counterparts that must open: an archive may have no members at all, and a comment is fine
  // when it ends the file exactly as declared.
  EXPECT_TRUE(Oeffne("ohne-mitglieder.zip").Eintraege().empty());
  // Both temporaries live until the end of the full expression, so the reference to the entry
  // stays valid. The entry comes from a second opening of the same file, and reading it through
  // the first must work nonetheless.
  EXPECT_EQ(Oeffne("mit-kommentar.zip").LiesGanz(Eintrag(Oeffne("mit-kommentar.zip"), "a"), 10), "x");
  // ZIP64 end records, as Info-ZIP writes them when told to.
  const std::string zip64 = Lies(Pfad("infozip64.zip"));
  // These are the signatures of the ZIP64 end record and its locator. Without them in the file,
  // the checks below would pass without touching ZIP64 at all.
  ASSERT_NE(zip64.find("PK\x06\x06"), std::string::npos);
  ASSERT_NE(zip64.find("PK\x06\x07"), std::string::npos);
  ZipArchiv archiv = Oeffne("infozip64.zip");
  EXPECT_EQ(archiv.Eintraege().size(), 3u);
  EXPECT_EQ(archiv.LiesGanz(Eintrag(archiv, "unter/tief.txt"), 10), "tief");
}

// The bounds hold against what the end record declares, before the central
// directory is read; exactly the bound passes.
TEST_F(ZipArchivTest, GrenzenGeltenVorDemVerzeichnis) {
  const std::string bytes = Lies(Pfad("python.zip"));
  // Reads four bytes as a little-endian number, starting with the highest: 2C 01 00 00 makes wert
  // 0, 0, 1 and finally 0x12C, which is 300.
  const auto le32 = [&](std::size_t stelle) {
    std::uint32_t wert = 0;
    for (int i = 3; i >= 0; --i) wert = wert << 8 | static_cast<unsigned char>(bytes[stelle + static_cast<std::size_t>(i)]);
    return wert;
  };
  // python.zip has no comment, so its end record is the last 22 bytes; the size of the central
  // directory stands at offset 12 in it.
  const std::uint64_t verzeichnis = le32(bytes.size() - 22 + 12);
  const std::uint64_t eintraege = Oeffne("python.zip").Eintraege().size();
  using Grund = ZipArchiv::Abgewiesen::Grund;
  struct Fall {
    ZipArchiv::Grenzen grenzen;
    std::optional<Grund> grund;
  };
  // Each refused case tightens just one bound by one, so the reason is unambiguous: with 5
  // entries, a bound of 5 passes and 4 gives ZuVieleEintraege.
  for (const Fall& fall : std::vector<Fall>{{{eintraege, verzeichnis}, std::nullopt},
                                            {{eintraege - 1, verzeichnis}, Grund::ZuVieleEintraege},
                                            {{eintraege, verzeichnis - 1}, Grund::ZuGrossesVerzeichnis}}) {
    SCOPED_TRACE(std::to_string(fall.grenzen.eintraege) + " " + std::to_string(fall.grenzen.verzeichnisBytes));
    for (auto pruefung : {ZipArchiv::Pruefung::Voll, ZipArchiv::Pruefung::NurVerzeichnis}) {
      // Stays empty when the archive opens, so the one comparison below covers both success and
      // the reason for a refusal.
      std::optional<Grund> grund;
      try {
        ZipArchiv::Oeffne(Pfad("python.zip"), pruefung, fall.grenzen);
      } catch (const ZipArchiv::Abgewiesen& abgewiesen) {
        grund = abgewiesen.Warum();
      }
      EXPECT_EQ(grund, fall.grund);
    }
  }
}

// Offsets above 2 GiB and 4 GiB's worth of 32-bit fields: the reader takes them as
// 64-bit values on every system (a 32-bit file offset would wrap at 2 GiB).
TEST_F(ZipArchivTest, PaketeUeberZweiGiB) {
  for (auto pruefung : {ZipArchiv::Pruefung::Voll, ZipArchiv::Pruefung::NurVerzeichnis}) {
    ZipArchiv archiv = ZipArchiv::Oeffne(Pfad("gross.zip"), pruefung);
    ASSERT_EQ(archiv.Eintraege().size(), 2u);
    // The constant needs 64 bits: 3 << 30 is 3221225472, which is more than a 32-bit int can hold.
    EXPECT_EQ(Eintrag(archiv, "gross").groesse, std::uint64_t{3} << 30);
    // The first local header takes 30 bytes plus 5 for the name "gross", then come 3 GiB of data.
    // The header of "klein" therefore starts at 3 GiB + 35.
    EXPECT_GT(Eintrag(archiv, "klein").kopf, std::uint64_t{3} << 30);
    EXPECT_EQ(archiv.LiesGanz(Eintrag(archiv, "klein"), 10), "ok");
  }
}

TEST_F(ZipArchivTest, FehlendesUndOrdnerSindEinAusgabefehler) {
  test::TempOrdner t;
  // A path that cannot be read as a file is reported as EinAusgabe, which lets a caller tell it
  // from a file with bad content (UngueltigeDaten).
  for (const fs::path& p : {t / "fehlt.zip", t.Pfad()}) {
    auto fehler = FehlerDes([&] { ZipArchiv::Oeffne(p); });
    ASSERT_TRUE(fehler) << p;
    EXPECT_EQ(fehler->Art(), Fehlerart::EinAusgabe) << p << ": " << fehler->what();
  }
}

TEST_F(ZipArchivTest, BeschaedigteDatenFallenBeimLesenAuf) {
  // The CRC is only known at the end of a member: the error must come there, not be swallowed.
  for (std::string_view name : {"crc-gespeichert.zip", "crc-gepackt.zip", "verdorben.zip"}) {
    ZipArchiv archiv = Oeffne(name);
    const auto& e = archiv.Eintraege().at(0);
    // Opening has succeeded; the error must come from reading. The ten stored bytes of
    // crc-gespeichert.zip need at least four reads of 3, so it has to surface in a later call, not
    // in the first.
    auto stueckweise = FehlerDes([&] {
      ZipArchiv::Leser leser = archiv.Oeffne(e);
      LiesStueckweise(leser, 3);
    });
    ASSERT_TRUE(stueckweise) << name;
    EXPECT_EQ(stueckweise->Art(), Fehlerart::UngueltigeDaten) << name;
    // The bound lies above every member here, so the outcome must be an error and not the nullopt
    // of a member that is too large.
    auto ganz = FehlerDes([&] { archiv.LiesGanz(e, 1 << 20); });
    ASSERT_TRUE(ganz) << name;
    EXPECT_EQ(ganz->Art(), Fehlerart::UngueltigeDaten) << name << ": " << ganz->what();
  }
}

TEST_F(ZipArchivTest, LiesGanzZaehltWasWirklichAnkommt) {
  ZipArchiv python = Oeffne("python.zip");
  const auto& a = python.Eintraege()[0];
  // A bound equal to the size passes; one byte less gives nullopt, not an exception.
  EXPECT_EQ(python.LiesGanz(a, 1100)->size(), 1100u);
  EXPECT_EQ(python.LiesGanz(a, 1099), std::nullopt);

  // The header says 10 bytes; the data unpacks to 1 MiB, and the reader does not stop at 10.
  ZipArchiv unter = Oeffne("untertrieben.zip");
  const auto& u = unter.Eintraege()[0];
  EXPECT_EQ(u.groesse, 10u);
  // The bound of 10 matches the declared size, yet the result is nullopt: the unpacked bytes are
  // counted, not the header's claim. Only a bound of the full 1 MiB returns the data.
  EXPECT_EQ(unter.LiesGanz(u, 10), std::nullopt);
  EXPECT_EQ(unter.LiesGanz(u, 1000), std::nullopt);
  EXPECT_EQ(unter.LiesGanz(u, (1 << 20) - 1), std::nullopt);
  EXPECT_EQ(unter.LiesGanz(u, 1 << 20), std::string(1 << 20, '\0'));

  ZipArchiv ueber = Oeffne("uebertrieben.zip");
  const auto& g = ueber.Eintraege()[0];
  EXPECT_EQ(ueber.LiesGanz(g, 1 << 20), std::nullopt);  // declared 2 MiB: refused without reading
  // With room for the declared 2 MiB the member is read, and the 1 MiB that really arrives is
  // returned. A wrong size in the header is not an error in itself.
  EXPECT_EQ(ueber.LiesGanz(g, 2 << 20)->size(), std::size_t{1} << 20);
}

// Both readers are created inside the block and used after it, when the archive has been moved
// from and destroyed. They must therefore keep alive whatever they read from.
TEST_F(ZipArchivTest, LeserStroemtUndUeberlebtSeinArchiv) {
  std::optional<ZipArchiv::Leser> erster, zweiter;
  {
    ZipArchiv archiv = Oeffne("python.zip");
    erster.emplace(archiv.Oeffne(archiv.Eintraege()[0]));
    zweiter.emplace(archiv.Oeffne(archiv.Eintraege()[2]));
    ZipArchiv verschoben = std::move(archiv);
    EXPECT_EQ(verschoben.Finde("A.TXT")->index, 3u);
  }
  // Two readers of one archive, taking turns.
  char a[7], b[5];
  std::string textA, textB;
  // The buffers of 7 and 5 bytes keep the two positions apart; a shared file position would mix
  // the texts. The loop ends only when both return 0, so a reader that finishes first is called
  // again and must go on returning 0.
  for (;;) {
    std::size_t na = erster->Lies(a, sizeof a), nb = zweiter->Lies(b, sizeof b);
    textA.append(a, na);
    textB.append(b, nb);
    if (na == 0 && nb == 0) break;
  }
  std::string erwartetA;
  for (int i = 0; i < 100; ++i) erwartetA += "hallo welt\n";
  EXPECT_EQ(textA, erwartetA);
  EXPECT_EQ(textB.size(), 256u);
  // char may be signed, and without the cast the last byte would compare as -1.
  EXPECT_EQ(static_cast<unsigned char>(textB[255]), 255);
}

TEST_F(ZipArchivTest, DateiBleibtKeinemKindprozessUndWirdGeschlossen) {
  bool cloexec = false;
  // A trial call on "/" finds out whether the system can list open files at all; without that the
  // counts below would mean nothing.
  if (!test::OffeneDeskriptorenAuf("/", cloexec)) GTEST_SKIP() << "Das System nennt die offenen Dateien des Prozesses nicht (kein /proc)";
  // The path is resolved first, since a temporary folder may be reached through a symbolic link
  // and the open files are looked up under this name.
  fs::path datei = fs::canonical(Pfad("python.zip"));
  {
    ZipArchiv archiv = Oeffne("python.zip");
    ZipArchiv::Leser leser = archiv.Oeffne(archiv.Eintraege()[0]);
    char c;
    leser.Lies(&c, 1);
    // At least one, because archive and reader may share a descriptor or hold one each. Reading a
    // byte beforehand makes sure the reader is at work.
    EXPECT_GE(test::OffeneDeskriptorenAuf(datei, cloexec), 1);
    EXPECT_TRUE(cloexec) << "ein gestartetes Produkt erbte das Paket";
  }
  EXPECT_EQ(test::OffeneDeskriptorenAuf(datei, cloexec), 0);
  // The full check refuses this file only after opening it, so the failure path has to close it as
  // well.
  EXPECT_ANY_THROW(Oeffne("doppelt.zip"));
  EXPECT_EQ(test::OffeneDeskriptorenAuf(fs::canonical(Pfad("doppelt.zip")), cloexec), 0);
}

}  // namespace
}  // namespace velmar
