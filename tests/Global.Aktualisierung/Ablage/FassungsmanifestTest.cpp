/*
 * Checks the reading, validation, path rules and canonical writing of Fassungsmanifest. Small
 * helpers put JSON text together from the inside out: file entries go into an identifier's list,
 * and that into a manifest with a replaceable head. Most cases then pass through Fehler, which
 * reduces a reading to its message, so tables can pair a text with the exact words expected. Many
 * table rows hold several faults at once, because the tests also fix which one is reported: syntax
 * first, then JSON types, then the content checks in their order. The last tests build manifests
 * in memory, and one reads the written form back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"
#include "Testhilfe/Zeilen.h"

namespace velmar::aktualisierung {
namespace {

// 64 lower-case hex digits, the form the checks accept; the same length in capitals is refused
// further down.
const std::string Sha(64, 'a');

// `rest` follows the hash, so it can also override it: with "sha256": "x" the entry holds that key
// twice and the last one counts. The path is inserted without escaping, so a quote or backslash
// would have to arrive already escaped.
std::string Datei(const std::string& pfad, const std::string& rest = R"("groesse": 1)") {
  return R"({"pfad": ")" + pfad + R"(", "sha256": ")" + Sha + R"(", )" + rest + "}";
}

// A manifest of studio 1.2.3.4 with the given "rids" value.
std::string Manifest(const std::string& rids, const std::string& kopf = R"("produkt": "studio", "fassung": "1.2.3.4")") {
  // `kopf` replaces the whole head, so a case can leave out product or version as well as change
  // them. `rids` may be any JSON value, also one of the wrong type.
  return "{" + kopf + R"(, "rids": )" + rids + "}";
}

// `dateien` is the inside of the array: entries joined by commas, or "" for an empty list.
std::string EineRid(const std::string& rid, const std::string& dateien) {
  return R"({")" + rid + R"(": {"dateien": [)" + dateien + "]}}";
}

// Returns "" for a valid manifest. On the way it checks for every text that exactly one of
// manifest and error is set, never both and never neither.
std::string Fehler(std::string_view text) {
  Manifestergebnis ergebnis = Fassungsmanifest::Lies(text);
  EXPECT_NE(ergebnis.Manifest.has_value(), ergebnis.Fehler.has_value()) << text;
  return ergebnis.Fehler.value_or("");
}

TEST(Fassungsmanifest, LiestNachDenSatzregeln) {
  // Names ignore case, unknown names are ignored, a size may come as a JSON string.
  const std::string text = R"({"Produkt": "studio", "FASSUNG": "1.2.3.4", "mindestStarter": "2.0.0.0",
    "unbekannt": {"tief": [1, 2]},
    "rids": {"win-x64": {"Dateien": [{"PFAD": "a/b.dll", "sha256": ")" + Sha + R"(", "groesse": "12", "x": 1},
                                     {"pfad": "c", "sha256": ")" + Sha + R"(", "groesse": 0}]},
             "linux-x64": {"dateien": [{"pfad": "ü/ß.so", "sha256": ")" + Sha + R"(", "groesse": 9007199254740993}]}}})";
  // The text mixes the cases of its names, adds unknown ones at two levels and gives one size as
  // the string "12"; none of this may lead to an error.
  Manifestergebnis ergebnis = Fassungsmanifest::Lies(text);
  ASSERT_TRUE(ergebnis.Manifest) << ergebnis.Fehler.value_or("");
  EXPECT_FALSE(ergebnis.Fehler);
  const Fassungsmanifest& m = *ergebnis.Manifest;
  EXPECT_EQ(m.Produkt, "studio");
  EXPECT_EQ(m.Fassung, "1.2.3.4");
  EXPECT_EQ(m.MindestStarter, "2.0.0.0");
  ASSERT_EQ(m.Rids.size(), 2u);
  EXPECT_EQ(m.Rids[0].first, "win-x64");  // the order of the JSON object

  EXPECT_EQ(m.DateienFuer("win-x64"),
            (std::vector<ManifestDatei>{{"a/b.dll", Sha, 12}, {"c", Sha, 0}}));
  // 9007199254740993 is 2^53 + 1, which a double cannot hold. Read through a double it would come
  // back as 9007199254740992, so this shows that sizes stay whole numbers throughout.
  EXPECT_EQ(m.DateienFuer("linux-x64"), (std::vector<ManifestDatei>{{"ü/ß.so", Sha, 9007199254740993}}));
  // Identifiers are matched exactly, unlike property names. An unknown one gives no list at all
  // rather than an empty one.
  EXPECT_FALSE(m.DateienFuer("Win-x64"));
  EXPECT_FALSE(m.DateienFuer("osx-x64"));
}

// The first "win-x64" has an empty list, which alone would be refused with "keine Dateien". The
// later value thus replaces it before the checks run, and the two are not merged.
TEST(Fassungsmanifest, LetzterDoppelterRidSchluesselGilt) {
  Manifestergebnis ergebnis = Fassungsmanifest::Lies(
      Manifest(R"({"win-x64": {"dateien": []}, "win-x64": {"dateien": [)" + Datei("neu") + "]}}"));
  ASSERT_TRUE(ergebnis.Manifest) << ergebnis.Fehler.value_or("");
  EXPECT_EQ(ergebnis.Manifest->DateienFuer("win-x64"), (std::vector<ManifestDatei>{{"neu", Sha, 1}}));
}

TEST(Fassungsmanifest, LeereUndKaputteTexte) {
  // 70 arrays nested in each other are well-formed JSON, yet the text counts as invalid below: the
  // reader limits the depth.
  const std::string tief = std::string(70, '[') + std::string(70, ']');
  // U+00A0 and U+2003 are not white space in JSON, but a text made only of them still counts as
  // empty instead of malformed. A bare null is treated the same way.
  for (const std::string& leer : {std::string(), std::string(" \t\r\n"), std::string("\u00a0\u2003"),
                                  std::string("null"), std::string(" null ")})
    EXPECT_EQ(Fehler(leer), "Manifest ist leer.") << leer;

  const std::string KeinJson = "Manifest ist kein gültiges JSON: ";
  // In turn: an unclosed object, a trailing comma, a comment, a second value, a byte that is not
  // UTF-8, too much depth, and a number beyond the range of a double.
  for (const std::string& kaputt :
       {std::string("{"), std::string("{\"produkt\": \"studio\",}"), std::string("// x\n{}"),
        std::string("{} {}"), std::string("{\"produkt\": \"st\xff\"}"), tief,
        std::string("{\"groesse\": 1e999}")}) {
    const std::string fehler = Fehler(kaputt);
    EXPECT_TRUE(fehler.starts_with(KeinJson)) << kaputt << " → " << fehler;
    EXPECT_GT(fehler.size(), KeinJson.size()) << "the reader's message follows";
  }
}

TEST(Fassungsmanifest, FalscherJsonTypNenntDieStelle) {
  const std::string Vorn = "Manifest ist kein gültiges JSON: Der Wert bei ";
  const std::string Hinten = " hat den falschen JSON-Typ.";
  // The second part of a row is the place in the text: "$" is the root and list positions count
  // from 0, so the 5 after one good entry is dateien[1]. A size must be a whole number in 64
  // signed bits; 9223372036854775808 is 2^63, one too many. As a string it may have neither a
  // leading space nor a plus sign. The place uses the manifest's own spelling of a name: "groeſſe"
  // with long s matches without regard to case and is reported as groesse.
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"[]", "$"},
      {"\"studio\"", "$"},
      {R"({"produkt": 5})", "$.produkt"},
      {R"({"produkt": "studio", "fassung": ["1.2.3.4"]})", "$.fassung"},
      {R"({"mindestStarter": true})", "$.mindestStarter"},
      {Manifest("[]"), "$.rids"},
      {Manifest(R"({"win-x64": []})"), "$.rids.win-x64"},
      {Manifest(R"({"win-x64": {"dateien": {}}})"), "$.rids.win-x64.dateien"},
      {Manifest(EineRid("win-x64", Datei("a") + ", 5")), "$.rids.win-x64.dateien[1]"},
      {Manifest(EineRid("win-x64", R"({"pfad": 1})")), "$.rids.win-x64.dateien[0].pfad"},
      {Manifest(EineRid("win-x64", R"({"pfad": "a", "sha256": {}})")), "$.rids.win-x64.dateien[0].sha256"},
      {Manifest(EineRid("linux-x64", Datei("a", R"("groesse": 1.5)"))), "$.rids.linux-x64.dateien[0].groesse"},
      {Manifest(EineRid("win-x64", Datei("a", R"("groesse": " 3")"))), "$.rids.win-x64.dateien[0].groesse"},
      {Manifest(EineRid("win-x64", Datei("a", R"("groesse": "+3")"))), "$.rids.win-x64.dateien[0].groesse"},
      {Manifest(EineRid("win-x64", Datei("a", R"("groesse": 9223372036854775808)"))),
       "$.rids.win-x64.dateien[0].groesse"},
      {Manifest(EineRid("win-x64", Datei("a", R"("groesse": true)"))), "$.rids.win-x64.dateien[0].groesse"},
      // The record's order of fields, not the text's; the last of one name counts, whatever its case.
      {R"({"rids": [], "produkt": 5})", "$.produkt"},
      {R"({"produkt": 5, "PRODUKT": "studio", "fassung": {}})", "$.fassung"},
      {Manifest(EineRid("win-x64", R"({"pfad": 1, "Pfad": "a", "sha256": "x", "groeſſe": true})")),
       "$.rids.win-x64.dateien[0].groesse"},
      {Manifest(R"({"win-x64": 5, "win-x64": {"dateien": [{"pfad": []}]}})"), "$.rids.win-x64.dateien[0].pfad"},
  };
  // Types are checked before content: one row has the invalid hash "x" as well, but the wrong type
  // of its size is what gets reported.
  for (const auto& [text, stelle] : faelle) EXPECT_EQ(Fehler(text), Vorn + stelle + Hinten) << text;
}

TEST(Fassungsmanifest, PruefungenInIhrerReihenfolge) {
  const std::string gut = EineRid("win-x64", Datei("a"));
  // The first row has a missing product, a short version and an unknown identifier, and only the
  // product is named. A launcher version may be absent, but an empty string counts as given and is
  // refused. Files are judged one after another, each completely before the next: "a", "A", "../x"
  // fails on the duplicate, while "a", "../x", "A" fails on the unsafe path. Within one file the
  // duplicate comes before the hash. A duplicate is reported where the second path stands, so in
  // "x", "c", "C", "X" it is "C".
  const std::vector<std::pair<std::string, std::string>> faelle = {
      // Product, version and launcher version come before the identifiers.
      {Manifest(R"({"Win-x64": null})", R"("fassung": "1.2.3")"), "Ungültiger Produktname „“."},
      {Manifest(gut, R"("produkt": "Studio", "fassung": "1.2.3.4")"), "Ungültiger Produktname „Studio“."},
      {Manifest("{}", R"("produkt": "studio", "fassung": "1.2.3")"), "Ungültige Fassung „1.2.3“."},
      {Manifest(gut, R"("produkt": "studio")"), "Ungültige Fassung „“."},
      {Manifest("{}", R"("produkt": "studio", "fassung": "1.2.3.4", "mindestStarter": "")"),
       "Ungültige Starter-Fassung „“."},
      {Manifest(gut, R"("produkt": "studio", "fassung": "1.2.3.4", "mindestStarter": "2.0")"),
       "Ungültige Starter-Fassung „2.0“."},
      {Manifest("{}"), "Manifest nennt keine RID."},
      {Manifest("null"), "Manifest nennt keine RID."},
      {R"({"produkt": "studio", "fassung": "1.2.3.4"})", "Manifest nennt keine RID."},
      // Each identifier in the order of the object.
      {Manifest(R"({"Win-x64": {"dateien": [)" + Datei("a") + "]}}"), "Unbekannte RID „Win-x64“."},
      {Manifest(R"({"win-x64": null})"), "win-x64: keine Dateien."},
      {Manifest(R"({"win-x64": {}})"), "win-x64: keine Dateien."},
      {Manifest(R"({"win-x64": {"dateien": null}})"), "win-x64: keine Dateien."},
      {Manifest(EineRid("win-x64", "")), "win-x64: keine Dateien."},
      {Manifest(R"({"linux-x64": {"dateien": [)" + Datei("a") + R"(]}, "win-x64": null, "x": null})"),
       "win-x64: keine Dateien."},
      // Each file in list order.
      {Manifest(EineRid("osx-arm64", Datei("a") + ", null, " + Datei("../b"))), "osx-arm64: leerer Eintrag."},
      {Manifest(EineRid("win-x64", Datei("a/../b"))), "win-x64: unsicherer Pfad „a/../b“."},
      {Manifest(EineRid("win-x64", R"({"sha256": ")" + Sha + R"("})")), "win-x64: unsicherer Pfad „“."},
      // The package check's rule for names Windows cannot hold, for every identifier.
      {Manifest(EineRid("linux-x64", Datei("bin/aux.txt"))),
       "linux-x64: „bin/aux.txt“: „aux.txt“ ist unter Windows kein gültiger Name."},
      {Manifest(EineRid("win-x64", Datei("a*b"))), "win-x64: „a*b“: „a*b“ ist unter Windows kein gültiger Name."},
      {Manifest(EineRid("win-x64", Datei("a/B.dll") + ", " + Datei("a/b.dll"))),
       "win-x64: Pfad „a/b.dll“ doppelt."},
      {Manifest(EineRid("win-x64", Datei("Ä") + ", " + Datei("ä"))), "win-x64: Pfad „ä“ doppelt."},
      {Manifest(EineRid("win-x64", Datei("a") + ", " + Datei("a", R"("sha256": "x")"))),
       "win-x64: Pfad „a“ doppelt."},
      {Manifest(EineRid("win-x64", Datei("a") + ", " + Datei("A") + ", " + Datei("../x"))),
       "win-x64: Pfad „A“ doppelt."},
      {Manifest(EineRid("win-x64", Datei("a") + ", " + Datei("../x") + ", " + Datei("A"))),
       "win-x64: unsicherer Pfad „../x“."},
      {Manifest(EineRid("win-x64", Datei("a") + ", null, " + Datei("a"))), "win-x64: leerer Eintrag."},
      {Manifest(EineRid("win-x64", Datei("a") + ", " + Datei("b", R"("sha256": "x")") + ", " + Datei("a"))),
       "win-x64: „b“ hat keine gültige SHA-256."},
      {Manifest(EineRid("win-x64", Datei("a") + ", " + Datei("b", R"("groesse": -2)") + ", " + Datei("A"))),
       "win-x64: „b“ hat eine negative Grösse."},
      {Manifest(EineRid("win-x64", Datei("x") + ", " + Datei("c") + ", " + Datei("C") + ", " + Datei("X"))),
       "win-x64: Pfad „C“ doppelt."},
      {Manifest(EineRid("win-x64", R"({"pfad": "a", "sha256": ")" + std::string(64, 'A') + R"("})")),
       "win-x64: „a“ hat keine gültige SHA-256."},
      {Manifest(EineRid("win-x64", R"({"pfad": "a"})")), "win-x64: „a“ hat keine gültige SHA-256."},
      {Manifest(EineRid("win-x64", Datei("a", R"("groesse": -1)"))), "win-x64: „a“ hat eine negative Grösse."},
      {Manifest(EineRid("win-x64", Datei("a", R"("groesse": "-1")"))), "win-x64: „a“ hat eine negative Grösse."},
  };
  for (const auto& [text, fehler] : faelle) EXPECT_EQ(Fehler(text), fehler) << text;
}

TEST(Fassungsmanifest, PruefeAufGebautemManifest) {
  // The same checks as on reading, for a manifest built in memory.
  Fassungsmanifest m;
  // Product and version stay valid for all rows, so each row gets as far as the identifiers.
  m.Produkt = "studio";
  m.Fassung = "1.2.3.4";
  const ManifestDatei a{"a", Sha, 1}, gross{"A", Sha, 1}, schlecht{"b", "x", 1};
  // Entries can be empty here too, which is what a null in the JSON list becomes. In the second
  // row the bad hash of "b" stands before the duplicate "A", in the third after it, and the
  // message changes accordingly. The last row has "a" and "A" under different identifiers and
  // expects no error, written as an empty Fehlermeldung.
  const std::vector<std::pair<std::vector<std::pair<std::string, RidInhalt>>, Fehlermeldung>> faelle = {
      {{}, "Manifest nennt keine RID."},
      {{{"win-x64", {{a}}}, {"linux-x64", {{a, schlecht, gross}}}}, "linux-x64: „b“ hat keine gültige SHA-256."},
      {{{"win-x64", {{a, gross, schlecht}}}}, "win-x64: Pfad „A“ doppelt."},
      {{{"win-x64", {{a, std::nullopt}}}}, "win-x64: leerer Eintrag."},
      {{{"win-x64", {{a}}}, {"Win-x64", {{a}}}}, "Unbekannte RID „Win-x64“."},
      {{{"win-x64", {{a}}}, {"linux-x64", {}}}, "linux-x64: keine Dateien."},
      {{{"win-x64", {{a}}}, {"linux-x64", {{gross}}}}, Fehlermeldung()},
  };
  for (const auto& [rids, fehler] : faelle) {
    // Replaces the whole list, so nothing of the previous row is left for the next check.
    m.Rids = rids;
    EXPECT_EQ(Fassungsmanifest::Pruefe(m), fehler);
  }
}

TEST(Fassungsmanifest, DoppeltNurInnerhalbEinerRid) {
  const std::string beide = Datei("a/B.dll") + ", " + Datei("a/b.dll", R"("groesse": 0)");
  // The same two paths that clash within one identifier are fine when split between two, since
  // each has its own set of files.
  EXPECT_EQ(Fehler(Manifest(R"({"win-x64": {"dateien": [)" + Datei("a/B.dll") + R"(]},
                               "linux-x64": {"dateien": [)" + Datei("a/b.dll") + "]}}")),
            "");
  // Letters are compared one for one: "ß" is not expanded to "ss", so these are two different
  // paths.
  EXPECT_EQ(Fehler(Manifest(EineRid("win-x64", Datei("ß") + ", " + Datei("ss")))), "");
  // Case is ignored for linux-x64 as well, although Linux file systems usually tell such names
  // apart.
  EXPECT_EQ(Fehler(Manifest(EineRid("linux-x64", beide))), "linux-x64: Pfad „a/b.dll“ doppelt.");
}

TEST(Fassungsmanifest, HoechstensZwanzigtausendDateienJeRid) {
  // Numbered paths d/0, d/1 and so on keep the entries distinct; equal ones would fail as
  // duplicates before the limit mattered.
  const auto mitDateien = [](std::size_t anzahl) {
    std::string dateien;
    for (std::size_t i = 0; i < anzahl; ++i) dateien += (i ? "," : "") + Datei("d/" + std::to_string(i));
    return Manifest(EineRid("win-arm64", dateien));
  };
  // The limit is inclusive: 20000 files pass and one more is refused.
  EXPECT_EQ(Fehler(mitDateien(20000)), "");
  EXPECT_EQ(Fehler(mitDateien(20001)), "win-arm64: mehr als 20000 Dateien.");
}

// The text is read with memory bounded by the limits: what the reader never
// looks at is dropped while it is read, and of a list no more than one entry
// past the limit is kept. The checks keep their order all the same; only a
// fault past the limit goes unseen, behind the limit's own message.
TEST(Fassungsmanifest, LesenIstDurchDieGrenzenBeschraenkt) {
  // Repeats one and the same entry. Mostly this is "{}", which has the right type but no path, so
  // it would fail the content checks if the limit did not answer first.
  const auto viele = [](std::size_t anzahl, const std::string& eintrag) {
    std::string liste;
    for (std::size_t i = 0; i < anzahl; ++i) liste += (i ? "," : "") + eintrag;
    return liste;
  };
  const std::string gut = Datei("App");
  struct Fall {
    const char* name;
    std::string text;
    std::string meldung;  // "" for a valid manifest; ending in ": " for the beginning only
  };
  // With 20001 entries kept, index 20000 is the last whose type is looked at. A wrong type there
  // still wins over the limit's message, while one from index 20001 on goes unseen. The head may
  // follow the long list and is still checked first, so the limit cannot be reported before the
  // whole text is read. For the same reason a comma after the closing brace outranks 30000
  // entries. A later spelling of the list replaces an earlier one, even one that was too long.
  const std::vector<Fall> faelle = {
      {"unbekannte Eigenschaft mit langer Liste", Manifest(EineRid("linux-x64", gut), R"("produkt": "studio", "x": [)" +
                                                           viele(100000, "{}") + R"(], "fassung": "1.2.3.4")"), ""},
      {"falscher Typ erst hinter der Grenze",
       Manifest(EineRid("linux-x64", viele(20001, "{}") + "," + viele(50000, R"({"groesse": true})"))),
       "linux-x64: mehr als 20000 Dateien."},
      {"falscher Typ am letzten behaltenen Eintrag",
       Manifest(EineRid("linux-x64", viele(20000, "{}") + "," + R"({"groesse": true})" + "," + viele(10, "{}"))),
       "Manifest ist kein gültiges JSON: Der Wert bei $.rids.linux-x64.dateien[20000].groesse hat den falschen JSON-Typ."},
      {"Kopf nach der langen Liste", R"({"rids": )" + EineRid("linux-x64", viele(30000, "{}")) +
                                         R"(, "produkt": "?", "fassung": "1.2.3.4"})",
       "Ungültiger Produktname „?“."},
      {"Liste in mehreren Schreibweisen: die letzte zählt",
       R"({"produkt": "studio", "fassung": "1.2.3.4", "rids": {"linux-x64": {"dateien": [)" + viele(30000, "{}") +
           R"(], "Dateien": [)" + gut + "]}}}",
       ""},
      {"mehr Kennungen als bekannt", Manifest(R"({"linux-x64": {"dateien": [)" + gut +
                                              R"(]}, "a": null, "b": null, "c": null, "d": null, "e": null,
                                                 "f": null, "g": {"dateien": 5}})"),
       "Unbekannte RID „a“."},
      {"Syntaxfehler am Ende", Manifest(EineRid("linux-x64", viele(30000, "{}"))) + ",", "Manifest ist kein gültiges JSON: "},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const std::string fehler = Fehler(fall.text);
    // For a syntax error only the beginning is fixed, because the rest is the JSON reader's own
    // wording.
    if (fall.meldung.ends_with(": "))
      EXPECT_TRUE(fehler.starts_with(fall.meldung)) << fehler;
    else
      EXPECT_EQ(fehler, fall.meldung);
  }
}

TEST(Fassungsmanifest, PfadSicher) {
  // 200 + 1 + 39 = 240 characters, the longest path allowed; adding "c" below makes 241.
  const std::string lang240 = std::string(200, 'a') + "/" + std::string(39, 'b');
  // 120 letters "ä" are 240 UTF-8 bytes but 120 UTF-16 code units; a character
  // above U+FFFF counts twice.
  std::string umlaute;
  // 240 letters of two bytes each are 480 bytes but 240 UTF-16 units, so a limit counted in bytes
  // would refuse this path.
  for (int i = 0; i < 240; ++i) umlaute += "ä";
  std::string emoji;
  // 120 characters of two units each reach 240 exactly. Counted as characters there would be
  // plenty of room left, yet one more "a" must be refused.
  for (int i = 0; i < 120; ++i) emoji += "\U0001F600";
  // Dots are harmless as part of a longer name, as in "..a" or "b..c". Characters such as * and ?
  // pass here because a separate check in Pruefe refuses names that Windows cannot hold.
  const std::vector<std::string> sicher = {
      "a", "a/b", ".config/x", "a b/c d", "ü/日本.txt", "*?<>|\"", "a.b/.c", "..a/b..c", lang240, umlaute, emoji,
      "\u00a0", "a\u00a0/b\u00a0",
  };
  // Windows drops dots and spaces at the end of a name, so "b." and "b" could mean the same file.
  // The string with the zero byte needs its length given, or it would end after the "a" and be a
  // valid path. "\xf0" and "b" are separate literals because the hex escape would otherwise take
  // in the b. The last two are an overlong form of "/" and an encoded surrogate, neither of them
  // valid UTF-8.
  const std::vector<std::string> unsicher = {
      "", "/a", "a/", "a//b", "/", "./a", "a/./b", "a/..", "..", ".", "a/../b", "a\\b", "C:x", "a:b", "a./b",
      "a /b", "a/b ", "a/b.", lang240 + "c", umlaute + "a", emoji + "a", "a\tb", std::string("a\0b", 3),
      "a\x1f", "a\x7f", "a\u0080", "a\u009fb", "\xff", "a\xc3", "a\xf0" "b\x80", "\xc0\xaf", "\xed\xa0\x80",
  };
  for (const std::string& pfad : sicher) EXPECT_TRUE(Fassungsmanifest::PfadSicher(pfad)) << pfad;
  for (const std::string& pfad : unsicher) EXPECT_FALSE(Fassungsmanifest::PfadSicher(pfad)) << pfad;
  EXPECT_TRUE(Fassungsmanifest::PfadSicher("a\u00a0b"));  // U+00A0 lies just past the control block
}

TEST(Fassungsmanifest, ZuJsonIstKanonisch) {
  Fassungsmanifest m;
  m.Produkt = "studio";
  m.Fassung = "1.2.3.4";
  // Identifiers and files are deliberately out of order, so the expected text shows that writing
  // sorts both levels.
  m.Rids = {{"win-x64", {{ManifestDatei{"a", Sha, 1}, ManifestDatei{"\U0001F600", Sha, 7},
                          ManifestDatei{"\uFF21", Sha, 6}, ManifestDatei{"B", Sha, 2}}}},
            {"linux-x64", {{ManifestDatei{"a", Sha, 3}}}}};
  ASSERT_EQ(Fassungsmanifest::Pruefe(m), Fehlermeldung());

  const std::string json = Fassungsmanifest::ZuJson(m);
  // %s and %d are only markers that the lambda below replaces as text; no printf is involved.
  const std::string datei = "{\n          \"pfad\": \"%s\",\n          \"sha256\": \"" + Sha +
                            "\",\n          \"groesse\": %d\n        }";
  const auto eintrag = [&](const std::string& pfad, int groesse) {
    std::string e = datei;
    e.replace(e.find("%s"), 2, pfad);
    e.replace(e.find("%d"), 2, std::to_string(groesse));
    return e;
  };
  // Capitals before small letters, and U+1F600 (a surrogate pair) before U+FF21
  // in UTF-16 order although its UTF-8 bytes sort after.
  EXPECT_EQ(json, test::MitZeilenende("{\n  \"produkt\": \"studio\",\n  \"fassung\": \"1.2.3.4\",\n  \"mindestStarter\": null,\n"
                  "  \"rids\": {\n"
                  "    \"linux-x64\": {\n      \"dateien\": [\n        " + eintrag("a", 3) + "\n      ]\n    },\n"
                  "    \"win-x64\": {\n      \"dateien\": [\n        " + eintrag("B", 2) + ",\n        " +
                      eintrag("a", 1) + ",\n        " + eintrag("\\uD83D\\uDE00", 7) + ",\n        " +
                      eintrag("\\uFF21", 6) + "\n      ]\n    }\n  }\n}"));

  // The canonical form reads back as the same manifest, sorted.
  Manifestergebnis zurueck = Fassungsmanifest::Lies(json);
  ASSERT_TRUE(zurueck.Manifest) << zurueck.Fehler.value_or("");
  EXPECT_EQ(zurueck.Manifest->Rids[0].first, "linux-x64");
  EXPECT_EQ(zurueck.Manifest->DateienFuer("win-x64"),
            (std::vector<ManifestDatei>{{"B", Sha, 2}, {"a", Sha, 1}, {"\U0001F600", Sha, 7}, {"\uFF21", Sha, 6}}));
  // Writing what was read gives the same text again, so the canonical form does not change however
  // often it is read and written.
  EXPECT_EQ(Fassungsmanifest::ZuJson(*zurueck.Manifest), json);
}

TEST(Fassungsmanifest, ZuJsonSortiertStabil) {
  // Equal paths (only in a manifest that failed the checks) keep their order.
  Fassungsmanifest m;
  m.Produkt = "studio";
  m.Fassung = "1.2.3.4";
  m.MindestStarter = "1.0.0.0";
  // The sizes 2 and 1 tell the equal paths apart and stand in falling order, so a sort that also
  // compared sizes would swap them.
  m.Rids = {{"win-x64", {{ManifestDatei{"a", Sha, 2}, ManifestDatei{"a", Sha, 1}}}}};
  const std::string json = Fassungsmanifest::ZuJson(m);
  // A launcher version that is set appears as a string, where the previous test expects null.
  EXPECT_NE(json.find("\"mindestStarter\": \"1.0.0.0\""), std::string::npos);
  EXPECT_LT(json.find("\"groesse\": 2"), json.find("\"groesse\": 1"));
}

}  // namespace
}  // namespace velmar::aktualisierung
