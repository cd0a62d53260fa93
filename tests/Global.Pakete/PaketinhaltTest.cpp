/*
 * Checks how the payload of a package is listed and how its table of contents is parsed. The
 * fixture writes small ZIP archives into a temporary folder, opens them and compares either the
 * resulting list or the text of the refusal. Some archives are altered byte by byte after writing,
 * to get damaged data or false sizes. The remaining tests need no archive: they hand paths and
 * JSON text straight to the rules, mostly in tables whose rows lie just inside or just outside a
 * limit.
 */
#include "Global.Pakete/Paketinhalt.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Plattform/Fehler.h"
#include "Testhilfe/Dateisystem.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Zip.h"

namespace velmar::pakete {
namespace {

using test::Zipeintrag;

// SHA-256 of no bytes and, below, of the text "abc". Test members hold one of these two contents
// so that their hashes can be written down as constants.
const std::string LeerSha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string AbcSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// The same hash in capitals, needed to show that the table of contents accepts lower case only.
const std::string AbcShaGross = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

class PaketinhaltLies : public ::testing::Test {
 protected:
  // Each call writes a file with a new number, so an archive that is still open is not overwritten
  // by the next one.
  ZipArchiv Baue(const std::vector<Zipeintrag>& eintraege) {
    auto datei = ordner_ / ("p" + std::to_string(++nummer_) + ".paket");
    test::BaueZip(datei, eintraege);
    return ZipArchiv::Oeffne(datei);
  }
  // The message with which Lies refuses the archive ("" when it does not).
  std::string Fehlertext(const std::vector<Zipeintrag>& eintraege) {
    // Besides returning the text, this checks the kind of the error, so each use also proves that
    // the refusal is reported as invalid data. Another type of exception is not caught and fails
    // the test.
    ZipArchiv zip = Baue(eintraege);
    try {
      Paketinhalt::Lies(zip);
    } catch (const Fehler& fehler) {
      EXPECT_EQ(fehler.Art(), Fehlerart::UngueltigeDaten);
      return fehler.what();
    }
    return "";
  }
  test::TempOrdner ordner_;
  int nummer_ = 0;
};

TEST_F(PaketinhaltLies, NutzlastSortiertOhneOrdnerUndReservierteMitglieder) {
  ZipArchiv zip = Baue({
      {"inhalt.json", "{}"},
      {"signatur.json", "{}"},
      {"ordner/", ""},
      {"b.txt", "abc", 0, false},
      {"Inhalt.json", ""},
      {"ordner/inhalt.json", "abc"},
      {"\xEF\xBC\xA1.txt", ""},      // U+FF21: after U+1F600 in UTF-16 order, before it in UTF-8
      {"\xF0\x9F\x98\x80.txt", ""},  // U+1F600
      {"a.txt", "abc"},
  });
  // The reserved names are left out only at the top level and in their exact spelling, so
  // "Inhalt.json" and "ordner/inhalt.json" stay. The order compares UTF-16 units: U+1F600 begins
  // with the surrogate D83D, which is less than FF21, whereas in UTF-8 its first byte F0 would
  // come after EF.
  std::vector<Paketeintrag> erwartet = {
      {"Inhalt.json", 0, LeerSha},
      {"a.txt", 3, AbcSha},
      {"b.txt", 3, AbcSha},
      {"ordner/inhalt.json", 3, AbcSha},
      {"\xF0\x9F\x98\x80.txt", 0, LeerSha},
      {"\xEF\xBC\xA1.txt", 0, LeerSha},
  };
  EXPECT_EQ(Paketinhalt::Lies(zip), erwartet);
  // A package with nothing but the reserved members is not an error and gives an empty list.
  EXPECT_TRUE(Paketinhalt::Lies(Baue({{"inhalt.json", "{}"}, {"signatur.json", "{}"}})).empty());
}

TEST_F(PaketinhaltLies, VerletzteRegelnWerdenMitNamenGemeldet) {
  // One more than the 260 units allowed. The message shows just the first 60 of them and an
  // ellipsis.
  const std::string lang(261, 'x');
  const std::string nel = "a\u0085b";  // NEXT LINE, a C1 control character
  struct Fall {
    std::vector<Zipeintrag> eintraege;
    std::string meldung;
  };
  // A folder member is skipped only when it is empty; with data it goes through the path rules and
  // fails on its trailing slash. Duplicates are found without regard to case, and the message
  // gives the spelling of the later member.
  const std::vector<Fall> faelle = {
      {{{"ordner/", "daten"}}, "„ordner/“: Der Pfad führt aus dem Paket."},
      {{{"a/../b", ""}}, "„a/../b“: Der Pfad führt aus dem Paket."},
      {{{"c:/x", ""}}, "„c:/x“: Der Pfad ist nicht relativ."},
      {{{nel, ""}}, "„" + nel + "“: Der Pfad enthält Steuerzeichen."},
      {{{lang, ""}}, "„" + std::string(60, 'x') + "…“: Der Pfad ist leer oder zu lang."},
      {{{"Daten/A.txt", "1"}, {"daten/a.TXT", "2"}}, "„daten/a.TXT“ steht doppelt im Paket."},
  };
  for (const auto& fall : faelle) EXPECT_EQ(Fehlertext(fall.eintraege), fall.meldung);
}

TEST_F(PaketinhaltLies, HoechstensZweitausendMitglieder) {
  std::vector<Zipeintrag> eintraege = {{"inhalt.json", "{}"}, {"leer/", ""}};
  // Together with "inhalt.json" and the empty folder the archive holds 2002 members, yet it
  // passes, because those two do not count towards the limit.
  for (int i = 0; i < 2000; ++i) eintraege.push_back({"d" + std::to_string(i), "", 0, false});
  EXPECT_EQ(Paketinhalt::Lies(Baue(eintraege)).size(), 2000u);
  eintraege.push_back({"../ausserhalb", ""});  // the count is tested before the name
  EXPECT_EQ(Fehlertext(eintraege), "Mehr als 2000 Einträge.");
}

TEST_F(PaketinhaltLies, HoechstensZweihundertsechsundfuenfzigMiBEntpackt) {
  const std::uint64_t grenze = Paketinhalt::HoechstEntpackt;
  // The limit itself is still allowed: grenze - 10 bytes plus 10 bytes reach it exactly, and the
  // eleventh byte in the second archive crosses it.
  auto liste = Paketinhalt::Lies(Baue({{"gross", "", grenze - 10}, {"klein", "0123456789"}}));
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0].Groesse, static_cast<std::int64_t>(grenze - 10));
  EXPECT_EQ(Fehlertext({{"gross", "", grenze - 10}, {"klein", "0123456789A"}}), "Mehr als 256 MiB entpackt.");
}

// Members are read on several threads, yet of several faults the one a walk in
// central-directory order meets first is reported: a damaged member before a
// broken name, a broken name before a damaged member, the limit crossed before a
// damaged member that follows, a damaged member before the crossing.
TEST_F(PaketinhaltLies, VonMehrerenFehlernZaehltDerErsteDerReihe) {
  // Two such members fit and the third crosses the limit. With 256 MiB, 268435456 bytes, a third
  // plus one is 89478486, and three of them make 268435458, two bytes too many. The small members
  // around them are far too little to shift that point.
  const std::uint64_t drittel = Paketinhalt::HoechstEntpackt / 3 + 1;
  // Stored without compression, so that its marker can be found in the finished file and a byte
  // behind it changed.
  const Zipeintrag kaputt{"kaputt.txt", "DEFEKT-" + std::string(5000, 'd'), 0, false};
  // Inserts the special members one after the other into a row of harmless ones. The positions
  // must be given in ascending order: only then is each one the final index, since a later
  // insertion further forward would push earlier ones back.
  const auto reihe = [&](std::vector<std::pair<std::size_t, Zipeintrag>> besondere, std::size_t anzahl) {
    std::vector<Zipeintrag> eintraege;
    for (std::size_t i = 0; i < anzahl; ++i) eintraege.push_back({"m" + std::to_string(i), std::string(3000 + i, 'x')});
    for (auto& [stelle, eintrag] : besondere) eintraege.insert(eintraege.begin() + static_cast<long>(stelle), eintrag);
    return eintraege;
  };
  // The digit keeps the names distinct; equal names would be refused as duplicates before the size
  // limit is reached.
  const auto gross = [drittel](char n) { return Zipeintrag{std::string("gross") + n, "", drittel}; };
  struct Fall {
    const char* name;
    std::vector<Zipeintrag> eintraege;
    std::string meldung;  // "CRC": the reader's text for the damaged member
  };
  const std::vector<Fall> faelle = {
      {"Schaden vor Name", reihe({{5, kaputt}, {40, {"a/../b", "1"}}}, 60), "CRC"},
      {"Name vor Schaden", reihe({{5, {"a/../b", "1"}}, {40, kaputt}}, 60), "„a/../b“: Der Pfad führt aus dem Paket."},
      {"Grenze vor Schaden", reihe({{1, gross('1')}, {2, gross('2')}, {3, gross('3')}, {30, kaputt}}, 40), "Mehr als 256 MiB entpackt."},
      {"Schaden vor Grenze", reihe({{1, kaputt}, {2, gross('1')}, {3, gross('2')}, {4, gross('3')}}, 40), "CRC"},
  };
  for (const Fall& fall : faelle) {
    const auto datei = ordner_ / (std::string(fall.name) + ".paket");
    test::BaueZip(datei, fall.eintraege);
    std::string bytes = test::Lies(datei);
    if (const std::size_t stelle = bytes.find("DEFEKT-"); stelle != std::string::npos) {
      // Position 2000 lies within the run of 5000 letters after the marker. Changing the letter's
      // case leaves all lengths as they were, so only the checksum reveals the damage.
      bytes[stelle + 2000] = 'D';
      test::Schreibe(datei, bytes);
    }
    const ZipArchiv zip = ZipArchiv::Oeffne(datei);
    // One thread gives the plain walk in order, eight may meet a later fault first. Both must
    // report the same error.
    for (std::size_t faeden : {1u, 8u}) {
      SCOPED_TRACE(std::string(fall.name) + ", " + std::to_string(faeden) + " Fäden");
      try {
        Paketinhalt::Lies(zip, nullptr, faeden);
        ADD_FAILURE() << "gelesen";
      } catch (const Fehler& fehler) {
        EXPECT_EQ(fehler.Art(), Fehlerart::UngueltigeDaten);
        if (fall.meldung == "CRC")
          EXPECT_NE(std::string(fehler.what()).find("CRC"), std::string::npos) << fehler.what();
        else
          EXPECT_EQ(fehler.what(), fall.meldung);
      }
    }
  }
}

TEST_F(PaketinhaltLies, BeschaedigteDatenKommenAlsUngueltigeDatenDurch) {
  auto datei = ordner_ / "kaputt.paket";
  test::BaueZip(datei, {{"a.txt", "unverfälschter Inhalt", 0, false}});
  std::fstream zip(datei, std::ios::in | std::ios::out | std::ios::binary);
  // The local header has 30 fixed bytes and "a.txt" has 5, so 38 is the fourth byte of the
  // content. This holds because the member is the first in the file and is stored uncompressed.
  zip.seekp(30 + 5 + 3);  // inside the stored data, after the local header and the name
  zip.put('X');
  // Closing writes the buffered change to disk; without it the archive could be opened with its
  // data still intact.
  zip.close();
  ZipArchiv archiv = ZipArchiv::Oeffne(datei);
  try {
    Paketinhalt::Lies(archiv);
    ADD_FAILURE() << "gelesen";
  } catch (const Fehler& fehler) {
    EXPECT_EQ(fehler.Art(), Fehlerart::UngueltigeDaten) << fehler.what();
  }
}

TEST_F(PaketinhaltLies, BegrenztesLesenNimmtGenauDieGrenze) {
  ZipArchiv zip = Baue({{"a", std::string(100, 'a')}});
  const auto& eintrag = zip.Eintraege().front();
  // The limit is inclusive. One byte too many gives an empty result instead of an exception, so
  // callers have to test it.
  EXPECT_EQ(Paketinhalt::LiesBegrenzt(zip, eintrag, 100), std::string(100, 'a'));
  EXPECT_FALSE(Paketinhalt::LiesBegrenzt(zip, eintrag, 99));
}

// A header that understates the unpacked size: the bytes that arrive count.
TEST_F(PaketinhaltLies, GezaehltWirdWasAnkommtNichtWasDerKopfSagt) {
  auto datei = ordner_ / "untertrieben.paket";
  test::BaueZip(datei, {{"a", std::string(100, 'a')}});
  std::string bytes = test::Lies(datei);
  // Overwrites a four-byte field with 10 in little-endian order. The explicit length is needed
  // because the text contains zero bytes.
  auto setzeGroesse = [&](std::size_t stelle) { bytes.replace(stelle, 4, std::string("\x0A\0\0\0", 4)); };
  setzeGroesse(22);                             // local header
  // The unpacked size stands 22 bytes into a local header and 24 bytes into a central directory
  // record, and both copies must make the same false claim.
  setzeGroesse(bytes.find("PK\x01\x02") + 24);  // central directory
  test::Schreibe(datei, bytes);

  ZipArchiv zip = ZipArchiv::Oeffne(datei);
  ASSERT_EQ(zip.Eintraege().front().groesse, 10u);
  // The limit 50 lies between the claimed 10 and the real 100 bytes, so a reader that believed the
  // header would wrongly accept the member.
  EXPECT_FALSE(Paketinhalt::LiesBegrenzt(zip, zip.Eintraege().front(), 50));
  auto liste = Paketinhalt::Lies(zip);
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0].Groesse, 100);
}

TEST(Paketinhalt, PfadRegelnInIhrerReihenfolge) {
  // 259 letters plus a surrogate pair make 261 units, though only 260 characters. The row
  // therefore fails only if UTF-16 units are counted.
  const std::string zuLang = std::string(259, 'a') + "\xF0\x9F\x98\x80";  // 261 UTF-16 code units
  const std::string langerName = "„" + std::string(60, '?') + "…“ ist unter Windows kein gültiger Name.";
  struct Fall {
    std::string pfad;
    const char* fehler;  // nullptr: allowed
  };
  // The table pairs forbidden forms with close neighbours that are allowed, such as U+009F with
  // U+00A0, or "CON" and "COM1" with "CONSOLE", "COM0" and "COM10". A device name is also refused
  // with an extension, in any case and as a folder, and the message names just the offending part
  // of the path.
  const Fall faelle[] = {
      {"", "Der Pfad ist leer oder zu lang."},
      {std::string(260, 'a'), nullptr},
      {zuLang, "Der Pfad ist leer oder zu lang."},
      {"/a", "Der Pfad ist nicht relativ."},
      {"a\\b", "Der Pfad ist nicht relativ."},
      {"a/b:c", "Der Pfad ist nicht relativ."},
      {"a/../b:", "Der Pfad ist nicht relativ."},  // the earlier rule decides
      {std::string("a\0b", 3), "Der Pfad enthält Steuerzeichen."},
      {"a\x1F", "Der Pfad enthält Steuerzeichen."},
      {"a\x7F", "Der Pfad enthält Steuerzeichen."},
      {"a\xC2\x9F", "Der Pfad enthält Steuerzeichen."},
      {"a\xC2\xA0", nullptr},
      {"a//b", "Der Pfad führt aus dem Paket."},
      {"./a", "Der Pfad führt aus dem Paket."},
      {"a/./b", "Der Pfad führt aus dem Paket."},
      {"a/..", "Der Pfad führt aus dem Paket."},
      {"a/", "Der Pfad führt aus dem Paket."},
      {"a b/Ünïcode/.versteckt/x", nullptr},
      // Names Windows cannot hold fail on every system, each with its own name.
      {"CON", "„CON“ ist unter Windows kein gültiger Name."},
      {"a/con.txt", "„con.txt“ ist unter Windows kein gültiger Name."},
      {"con .txt", "„con .txt“ ist unter Windows kein gültiger Name."},
      {"aux.d/Velmar.Studio.App.exe", "„aux.d“ ist unter Windows kein gültiger Name."},
      {"x/Nul", "„Nul“ ist unter Windows kein gültiger Name."},
      {"COM1", "„COM1“ ist unter Windows kein gültiger Name."},
      {"lpt9.tar.gz", "„lpt9.tar.gz“ ist unter Windows kein gültiger Name."},
      {"COM\u00b9.log", "„COM\u00b9.log“ ist unter Windows kein gültiger Name."},
      {"CONOUT$", "„CONOUT$“ ist unter Windows kein gültiger Name."},
      {"app./x", "„app.“ ist unter Windows kein gültiger Name."},
      {"app /x", "„app “ ist unter Windows kein gültiger Name."},
      {"a/...", "„...“ ist unter Windows kein gültiger Name."},
      {"a<b>c|d\"e?f*g", "„a<b>c|d\"e?f*g“ ist unter Windows kein gültiger Name."},
      {"ok/" + std::string(70, '?'), langerName.c_str()},
      {"CONSOLE/COM0/COM10/LPT/xcon/nul_/ vorn/.con/a.b c", nullptr},
  };
  for (const auto& fall : faelle) {
    const Fehlermeldung fehler = Paketinhalt::PfadFehler(fall.pfad);
    if (fall.fehler)
      EXPECT_EQ(fehler, fall.fehler) << fall.pfad;
    else
      EXPECT_FALSE(fehler) << fall.pfad << ": " << fehler;
  }
}

TEST(Paketinhalt, KurzZaehltUtf16Einheiten) {
  const std::string sechzig = std::string(58, 'x') + "\xF0\x9F\x98\x80";  // a surrogate pair counts twice
  EXPECT_EQ(Paketinhalt::Kurz(sechzig), sechzig);
  // The added letter is unit 61, so the text is cut back to the first 60 and marked with an
  // ellipsis; exactly 60 stay unmarked.
  EXPECT_EQ(Paketinhalt::Kurz(sechzig + "y"), sechzig + "…");
  EXPECT_EQ(Paketinhalt::Kurz(""), "");
}

TEST(Paketinhalt, InhaltsverzeichnisLesen) {
  const std::string sha = AbcSha;
  std::string meldung;
  // Parsing checks form, not meaning: unknown members are ignored, "../a" and a repeated path are
  // kept, and the order stays as written. Of two "groesse" values in one entry the last counts,
  // here 3 and not 0. The largest 64-bit signed size is still accepted.
  auto liste = Paketinhalt::AusVerzeichnis(
      R"({"format":1,"x":{"y":null},"eintraege":[{"pfad":"b","groesse":3,"sha256":")" + sha +
          R"(","extra":[1]},{"pfad":"../a","groesse":9223372036854775807,"sha256":")" + sha +
          R"("},{"pfad":"b","groesse":0,"groesse":3,"sha256":")" + sha + R"("}]})",
      meldung);
  ASSERT_TRUE(liste) << meldung;
  EXPECT_EQ(meldung, "");
  std::vector<Paketeintrag> erwartet = {{"b", 3, sha}, {"../a", 9223372036854775807, sha}, {"b", 3, sha}};
  EXPECT_EQ(*liste, erwartet);
  liste = Paketinhalt::AusVerzeichnis(R"({"format":1,"eintraege":[]})", meldung);
  // An empty list is a success and must be told apart from the missing result that signals an
  // error.
  ASSERT_TRUE(liste);
  EXPECT_TRUE(liste->empty());
}

TEST(Paketinhalt, InhaltsverzeichnisFehler) {
  const std::string sha = AbcSha;
  auto mitEintrag = [](const std::string& eintrag) {
    return R"({"format":1,"eintraege":[)" + eintrag + "]}";
  };
  // Repeats one valid entry n times, with a comma before each but the first. The equal paths do no
  // harm, since duplicates are not refused at this stage.
  auto viele = [&](int n) {
    std::string e = R"({"pfad":"a","groesse":1,"sha256":")" + sha + R"("})";
    std::string liste;
    for (int i = 0; i < n; ++i) liste += (i ? "," : "") + e;
    return mitEintrag(liste);
  };
  const std::string unvollstaendig = "Ein Eintrag im Inhaltsverzeichnis ist unvollständig.";
  const std::string format = "Unbekanntes Format des Inhaltsverzeichnisses.";
  struct Fall {
    std::string text;
    std::string meldung;
  };
  // Numbers must be written as plain integers: 1.0, 1e0 and 12.0 are refused although their values
  // are whole, and 9223372036854775808 is one more than a signed 64-bit integer holds. In the
  // first row the padding alone fills 1 MiB, so the text around it exceeds the size limit although
  // the JSON is valid.
  const std::vector<Fall> faelle = {
      {R"({"format":1,"eintraege":[],"f":")" + std::string(1'048'576, 'x') + R"("})",
       "Das Inhaltsverzeichnis ist zu gross."},
      {R"({"format":1,"eintraege":[],})", "Das Inhaltsverzeichnis ist kein gültiges JSON."},
      {R"({"format":1,"eintraege":[] /* */})", "Das Inhaltsverzeichnis ist kein gültiges JSON."},
      {R"({"format":1,"eintraege":[],"t":[[[[[[[[1]]]]]]]]})",
       "Das Inhaltsverzeichnis ist kein gültiges JSON."},
      {"\xEF\xBB\xBF{\"format\":1,\"eintraege\":[]}", "Das Inhaltsverzeichnis ist kein gültiges JSON."},
      {R"([1])", format},
      {R"({"eintraege":[]})", format},
      {R"({"format":2,"eintraege":[]})", format},
      {R"({"format":1.0,"eintraege":[]})", format},
      {R"({"format":1e0,"eintraege":[]})", format},
      {R"({"format":"1","eintraege":[]})", format},
      {R"({"format":1})", "Dem Inhaltsverzeichnis fehlen die Einträge."},
      {R"({"format":1,"eintraege":{}})", "Dem Inhaltsverzeichnis fehlen die Einträge."},
      {viele(2001), "Mehr als 2000 Einträge im Inhaltsverzeichnis."},
      {mitEintrag("1"), unvollstaendig},
      {mitEintrag(R"({"groesse":1,"sha256":")" + sha + R"("})"), unvollstaendig},
      {mitEintrag(R"({"pfad":1,"groesse":1,"sha256":")" + sha + R"("})"), unvollstaendig},
      {mitEintrag(R"({"pfad":"a","groesse":-1,"sha256":")" + sha + R"("})"), unvollstaendig},
      {mitEintrag(R"({"pfad":"a","groesse":12.0,"sha256":")" + sha + R"("})"), unvollstaendig},
      {mitEintrag(R"({"pfad":"a","groesse":"12","sha256":")" + sha + R"("})"), unvollstaendig},
      {mitEintrag(R"({"pfad":"a","groesse":9223372036854775808,"sha256":")" + sha + R"("})"), unvollstaendig},
      {mitEintrag(R"({"pfad":"a","groesse":1})"), unvollstaendig},
      {mitEintrag(R"({"pfad":"a","groesse":1,"sha256":null})"), unvollstaendig},
      {mitEintrag(R"({"pfad":"a","groesse":1,"sha256":")" + AbcShaGross + R"("})"),
       "Ein Hash im Inhaltsverzeichnis ist ungültig."},
      {mitEintrag(R"({"pfad":"a","groesse":1,"sha256":")" + sha.substr(1) + R"("})"),
       "Ein Hash im Inhaltsverzeichnis ist ungültig."},
  };
  for (const auto& fall : faelle) {
    std::string meldung;
    // Only the start of the text is printed on failure, because some rows are very long, one of
    // them over a million characters.
    EXPECT_FALSE(Paketinhalt::AusVerzeichnis(fall.text, meldung)) << fall.text.substr(0, 80);
    EXPECT_EQ(meldung, fall.meldung) << fall.text.substr(0, 80);
  }
  std::string meldung;
  // Counterparts to two refused rows: exactly 2000 entries pass where 2001 fail, and a somewhat
  // shallower nesting passes where the deeper one is refused as invalid JSON.
  EXPECT_TRUE(Paketinhalt::AusVerzeichnis(viele(2000), meldung)) << meldung;
  EXPECT_TRUE(Paketinhalt::AusVerzeichnis(R"({"format":1,"eintraege":[],"t":[[[[[[1]]]]]]})", meldung))
      << meldung;
}

}  // namespace
}  // namespace velmar::pakete
