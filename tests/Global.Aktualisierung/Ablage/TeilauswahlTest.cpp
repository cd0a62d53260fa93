/*
 * Checks how a JSON text becomes a selection of paths to leave out, and what that selection then
 * does to paths and folders. The parsing tests cover order, duplicates, limits and the exact
 * messages; the matching test covers whole path components regardless of case. The last two go
 * through the store, which reads the selection from its own file and deletes the selected entries
 * from a version folder. A text given directly to the parser reports its error, whereas the store
 * turns an unusable file into an empty selection, so nothing is left out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Teilauswahl.h"
#include "Testhilfe/TempOrdner.h"
#include "tests/Global.Aktualisierung/Vorgaben.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using test::Schreibe;
using test::TempOrdner;
using test::Vorgaben;

// For texts that must be valid. On an error the expectation reports the message and the empty
// selection stands in, so the caller goes on without touching an empty optional.
Teilauswahl Auswahl(const std::string& text) {
  Teilauswahlergebnis e = Teilauswahl::Lies(text);
  EXPECT_FALSE(e.Fehler) << text << ": " << e.Fehler;
  return e.Auswahl.value_or(Teilauswahl::Leer());
}

// Builds a list of distinct names, for example {"ohne": ["e0","e1"]} for 2. They must differ,
// because repeated entries are folded into one and the count would no longer reach the limit.
std::string Liste(std::size_t anzahl) {
  std::string text = R"({"ohne": [)";
  for (std::size_t i = 0; i < anzahl; ++i) text += (i ? ",\"e" : "\"e") + std::to_string(i) + "\"";
  return text + "]}";
}

// The first spelling wins and later ones that differ only in case are dropped: "docs" falls to
// "Docs", and "ä" to "Ä". "DOCS/x" stays although "Docs" already covers it, so entries are
// compared whole and not reduced to their parents.
TEST(Teilauswahl, LiesNimmtDieListeInIhrerOrdnung) {
  struct Fall {
    std::string text;
    std::vector<std::string> ohne;
  };
  const std::vector<Fall> faelle = {
      {"{}", {}},
      {R"({"ohne": null})", {}},
      {R"({"ohne": []})", {}},
      // The name is matched exactly; other properties are ignored.
      {R"({"Ohne": ["x"], "anderes": 1})", {}},
      {R"({"ohne": ["plugins/alt.dll", "Docs", "docs", "DOCS/x", "Ä", "ä"]})",
       {"plugins/alt.dll", "Docs", "DOCS/x", "Ä"}},
  };
  for (const Fall& fall : faelle) EXPECT_EQ(Auswahl(fall.text).Ohne(), fall.ohne) << fall.text;
  EXPECT_TRUE(Teilauswahl::Leer().Ohne().empty());
  // The 512 is written out so that a changed constant is noticed. Exactly 512 entries pass here,
  // and 513 are refused in the next test.
  EXPECT_EQ(Auswahl(Liste(Teilauswahl::HoechstensEintraege)).Ohne().size(), 512u);
}

// One bad entry rejects the whole list: "ok" beside "/x" does not survive. Entries that are not
// strings appear in the message as compact JSON, except null, which appears as empty.
TEST(Teilauswahl, LiesWeistMitDerMeldungZurueck) {
  struct Fall {
    // Optional because the parser also accepts having no text at all, a case used in the second
    // loop.
    std::optional<std::string> text;
    std::string meldung;
  };
  const std::vector<Fall> faelle = {
      {"[]", "Teilauswahl ist kein Objekt."},
      {"null", "Teilauswahl ist kein Objekt."},
      {R"("ohne")", "Teilauswahl ist kein Objekt."},
      {R"({"ohne": "docs"})", "„ohne“ ist keine Liste."},
      {R"({"ohne": {"a": 1}})", "„ohne“ ist keine Liste."},
      {Liste(513), "Teilauswahl hat mehr als 512 Einträge."},
      {R"({"ohne": ["../x"]})", "Unsicherer Eintrag „../x“ in der Teilauswahl."},
      {R"({"ohne": ["ok", "/x"]})", "Unsicherer Eintrag „/x“ in der Teilauswahl."},
      {R"({"ohne": ["x/"]})", "Unsicherer Eintrag „x/“ in der Teilauswahl."},
      {R"({"ohne": ["a\\b"]})", "Unsicherer Eintrag „a\\b“ in der Teilauswahl."},
      {R"({"ohne": [""]})", "Unsicherer Eintrag „“ in der Teilauswahl."},
      {R"({"ohne": [42]})", "Unsicherer Eintrag „42“ in der Teilauswahl."},
      {R"({"ohne": [null]})", "Unsicherer Eintrag „“ in der Teilauswahl."},
      {R"({"ohne": [{"a":[1,true]}]})", R"(Unsicherer Eintrag „{"a":[1,true]}“ in der Teilauswahl.)"},
  };
  for (const Fall& fall : faelle) {
    const Teilauswahlergebnis e = Teilauswahl::Lies(fall.text);
    EXPECT_FALSE(e.Auswahl) << fall.text.value_or("(nichts)");
    EXPECT_EQ(e.Fehler, fall.meldung) << fall.text.value_or("(nichts)");
  }

  // Not JSON at all, or JSON beyond the strict form: the reader's own message follows.
  for (const std::optional<std::string>& text : std::vector<std::optional<std::string>>{
           std::nullopt, "", "{", R"({"ohne": ["a",]})", "{\"ohne\": [] /* x */}", "{} {}"}) {
    const Teilauswahlergebnis e = Teilauswahl::Lies(text);
    EXPECT_FALSE(e.Auswahl);
    ASSERT_TRUE(e.Fehler);
    EXPECT_TRUE(e.Fehler.Text().starts_with("Teilauswahl ist kein gültiges JSON: ")) << e.Fehler;
    // Only the presence of a further message is checked, not its wording.
    EXPECT_GT(e.Fehler.Text().size(), std::string("Teilauswahl ist kein gültiges JSON: ").size()) << e.Fehler;
  }
}

TEST(Teilauswahl, AusgeschlossenIstDasSelbeOderDarin) {
  // An entry matches the path itself or anything behind a slash after it. So "docs" covers
  // "docs/sub/b.txt" but neither "docs2" nor "x/docs", and a folder is not excluded because
  // something in it is: "plugins" stays.
  const Teilauswahl auswahl = Auswahl(R"({"ohne": ["docs", "plugins/alt.dll", "Ärger", "ſtil"]})");
  struct Fall {
    const char* pfad;
    bool ausgeschlossen;
  };
  for (const Fall& fall : {
           Fall{"docs", true}, Fall{"DOCS", true}, Fall{"docs/a.txt", true}, Fall{"docs/sub/b.txt", true},
           Fall{"docs2", false}, Fall{"docsa.txt", false}, Fall{"x/docs", false}, Fall{"doc", false},
           Fall{"plugins/alt.dll", true}, Fall{"PLUGINS/Alt.DLL", true}, Fall{"plugins", false},
           Fall{"plugins/alt.dll2", false}, Fall{"plugins/neu.dll", false},
           // Case beyond ASCII, also where the byte lengths of the two spellings differ
           // ("ſ" is two bytes, "S" one).
           Fall{"ärger/x", true}, Fall{"ÄRGER", true}, Fall{"STIL/x", true}, Fall{"stilx", false},
           Fall{"", false}}) {
    EXPECT_EQ(auswahl.Ausgeschlossen(fall.pfad), fall.ausgeschlossen) << fall.pfad;
  }
  EXPECT_FALSE(Teilauswahl::Leer().Ausgeschlossen("docs"));
}

TEST(Teilauswahl, DieAblageLiestIhreDateiUndUebergehtKaputte) {
  TempOrdner tmp;
  const Ablage ablage(Vorgaben(tmp / "ablage"));
  EXPECT_TRUE(ablage.LiesTeilauswahl().Ohne().empty());  // no store root, no file

  Schreibe(ablage.TeilauswahlDatei(), "\xEF\xBB\xBF{\"ohne\": [\"docs\"]}");  // a byte-order mark is honoured
  EXPECT_EQ(ablage.LiesTeilauswahl().Ohne(), std::vector<std::string>{"docs"});

  // The oversized text is otherwise valid JSON with a proper entry, so an empty result can only
  // come from its size of more than 1 MiB.
  for (const std::string& kaputt : {std::string(R"({"ohne": ["docs",]})"), std::string(R"({"ohne": ["../x"]})"),
                                    std::string("\xFF\xFE{}"),
                                    // Beyond the bound: never read whole, whatever it holds.
                                    R"({"ohne": ["docs"], "x": ")" + std::string(1024 * 1024, 'x') + "\"}"}) {
    Schreibe(ablage.TeilauswahlDatei(), kaputt);
    EXPECT_TRUE(ablage.LiesTeilauswahl().Ohne().empty()) << kaputt.substr(0, 40);
  }

  // The last broken file still holds the name, which must be free before a folder can take it.
  fs::remove(ablage.TeilauswahlDatei());
  fs::create_directory(ablage.TeilauswahlDatei());  // not a file: an input/output error, swallowed
  EXPECT_TRUE(ablage.LiesTeilauswahl().Ohne().empty());
}

TEST(Teilauswahl, EntferneAusgeschlosseneTrifftJedeSchreibweise) {
  TempOrdner tmp;
  const Ablage ablage(Vorgaben(tmp / "ablage"));
  const fs::path ordner = tmp / "fassung";
  // Where the file system tells case apart, "Docs" and "docs" are two folders; elsewhere they are
  // one holding both files. The expected remainder is the same either way.
  for (const char* datei : {"App", "Docs/a.txt", "docs/b.txt", "DOCS.txt", "plugins/Alt.dll", "plugins/neu.dll",
                            "sub/docs/c.txt"})
    Schreibe(ordner / datei, "x");

  // Entries count from the root of the folder, so "sub/docs" stays. "DOCS.txt" is a different
  // name, not a spelling of "docs". "plugins" remains with its other file, and "fehlt/x", which
  // does not exist, is no error.
  ablage.EntferneAusgeschlossene(ordner, Auswahl(R"({"ohne": ["docs", "plugins/alt.dll", "fehlt/x"]})"));

  std::vector<std::string> geblieben;
  for (auto it = fs::recursive_directory_iterator(ordner); it != fs::recursive_directory_iterator(); ++it)
    geblieben.push_back(it->path().lexically_relative(ordner).generic_string());
  // Directory iteration has no defined order. Sorting goes by byte value, so capitals precede
  // small letters, and a folder precedes its contents.
  std::sort(geblieben.begin(), geblieben.end());
  EXPECT_EQ(geblieben, (std::vector<std::string>{"App", "DOCS.txt", "plugins", "plugins/neu.dll", "sub", "sub/docs",
                                                  "sub/docs/c.txt"}));

  // An empty selection leaves everything.
  ablage.EntferneAusgeschlossene(ordner, Teilauswahl::Leer());
  EXPECT_TRUE(fs::exists(ordner / "App"));
}

}  // namespace
}  // namespace velmar::aktualisierung
