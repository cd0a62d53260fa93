/*
 * Exercises the file layer on real temporary folders: atomic replacement, bounded and unbounded
 * reading, appending, moving, removing and copying. Most tests set up a small tree, run one
 * operation and then check both the result and what had to stay untouched, such as neighbours,
 * link targets or leftover temporaries. Failures are compared by Fehlerart, which ArtDes takes
 * from the thrown error, so the tests fix the kind of error and not its wording. Concurrent tests
 * give each thread its own result slot and read the slots after joining. Cases that need symbolic
 * links are left out where the system can't make them.
 */
#include "Plattform/Dateien.h"
#include "Plattform/DateienIntern.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Zieldatei.h"
#include "Fehlerhilfe.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Dateisystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velmar::dateien {
namespace {

namespace fs = std::filesystem;
using test::ArtDes;
using test::Lies;
using test::Schreibe;
using test::TempOrdner;

// The UTF-8 byte order mark, three bytes long. LiesText strips it from the front, and the HaengeAn
// tests use it as the preamble of a new file.
constexpr std::string_view Bom = "\xEF\xBB\xBF";

TEST(ErsetzeAtomar, SchreibtUndErsetztOhneRest) {
  TempOrdner t;
  fs::path ziel = t / "stand.json";
  ErsetzeAtomar(ziel, "eins");
  EXPECT_EQ(Lies(ziel), "eins");

  // What a killed writer left goes with the next replacement; a writer that still
  // runs (this process's parent stands for one) keeps its file.
  const fs::path tot = t / ("stand.json.neu-" + std::to_string(test::BeendeterProzess()) + "-0123abcd");
  // This name differs from the one above just in the process number, so that number decides which
  // file is cleared away.
  const fs::path lebend = t / ("stand.json.neu-" + std::to_string(test::LaufenderProzess()) + "-0123abcd");
  Schreibe(tot, "ein viel längerer Rest von früher");
  Schreibe(lebend, "halb");
  ErsetzeAtomar(ziel, "zwei");
  EXPECT_EQ(Lies(ziel), "zwei");
  EXPECT_FALSE(fs::exists(tot));
  EXPECT_TRUE(fs::exists(lebend));
  // The two entries are stand.json and the living writer's file, so the temporaries of both
  // replacements are gone as well.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.Pfad()), fs::directory_iterator()), 2);
}

// Writers of one file at once (two set-ups of a double double-click) each finish,
// and the file holds one of their contents whole.
TEST(ErsetzeAtomar, VieleSchreiberZugleich) {
  TempOrdner t;
  const fs::path ziel = t / "velmar-starter.desktop";
  std::vector<std::thread> schreiber;
  // One slot per thread, filled from inside the thread: an exception that left the thread function
  // would end the whole process through std::terminate.
  std::vector<std::string> fehler(8);
  for (std::size_t i = 0; i < fehler.size(); ++i)
    schreiber.emplace_back([&, i] {
      try {
        // Length and letter both encode the writer: i = 3 writes 1003 times 'd'. The final content
        // therefore tells who wrote last.
        for (int runde = 0; runde < 25; ++runde) ErsetzeAtomar(ziel, std::string(1000 + i, char('a' + i)));
      } catch (const std::exception& e) {
        fehler[i] = e.what();
      }
    });
  for (std::thread& s : schreiber) s.join();
  EXPECT_EQ(fehler, std::vector<std::string>(fehler.size()));
  const std::string inhalt = Lies(ziel);
  // Has to hold before the next line subtracts 1000 from the unsigned size. A length of 1003 then
  // demands the letter 'a' + 3 = 'd' throughout, so a mix of two writers would fail.
  ASSERT_GE(inhalt.size(), 1000u);
  EXPECT_EQ(inhalt, std::string(inhalt.size(), char('a' + inhalt.size() - 1000)));
  EXPECT_EQ(std::distance(fs::directory_iterator(t.Pfad()), fs::directory_iterator()), 1);
}

TEST(ErsetzeAtomar, FehlschlagLaesstZielStehenUndRaeumtNeuAuf) {
  TempOrdner t;
  // rename() cannot put a file over a folder that holds something.
  fs::path ziel = t / "ziel";
  Schreibe(ziel / "drin", "bleibt");
  EXPECT_EQ(ArtDes([&] { ErsetzeAtomar(ziel, "neu"); }), Fehlerart::EinAusgabe);
  EXPECT_EQ(Lies(ziel / "drin"), "bleibt");
  EXPECT_EQ(std::distance(fs::directory_iterator(t.Pfad()), fs::directory_iterator()), 1) << "a temporary is left";

  // A missing parent folder is an error; the replacement does not create it.
  EXPECT_EQ(ArtDes([&] { ErsetzeAtomar(t / "fehlt" / "x", "neu"); }), Fehlerart::EinAusgabe);
  EXPECT_FALSE(fs::exists(t / "fehlt"));
}

TEST(LiesText, EntferntNurEineFuehrendeMarke) {
  struct Fall {
    std::string roh, erwartet;
  };
  const std::string bom(Bom);
  // One leading mark goes and the rest stays byte for byte: a second mark, a mark further in, CRLF
  // and an incomplete two-byte mark. The text with a NUL needs its explicit length 5, or it would
  // end after "n".
  const std::vector<Fall> faelle = {
      {"", ""},
      {bom, ""},
      {bom + "a\r\nb", "a\r\nb"},
      {"a" + bom, "a" + bom},
      {bom + bom + "x", bom + "x"},
      {std::string("n\0ull", 5), std::string("n\0ull", 5)},
      {"\xEF\xBB", "\xEF\xBB"},
  };
  TempOrdner t;
  for (const Fall& f : faelle) {
    Schreibe(t / "t.txt", f.roh);
    EXPECT_EQ(LiesText(t / "t.txt"), f.erwartet);
    // All samples are far shorter than 100 bytes, so the bounded read must agree with the
    // unbounded one.
    EXPECT_EQ(LiesTextBegrenzt(t / "t.txt", 100), f.erwartet);
  }
}

TEST(LiesText, VerweigertOrdnerUndFehlendes) {
  TempOrdner t;
  fs::create_directory(t / "ordner");
  for (const fs::path& p : {t / "ordner", t / "fehlt"}) {
    SCOPED_TRACE(p.string());
    EXPECT_EQ(ArtDes([&] { LiesText(p); }), Fehlerart::EinAusgabe);
    EXPECT_EQ(ArtDes([&] { LiesTextBegrenzt(p, 1000); }), Fehlerart::EinAusgabe);
  }
}

TEST(LiesTextBegrenzt, ZaehltDieDateiMitMarkeBisZurGrenze) {
  TempOrdner t;
  Schreibe(t / "t", std::string(Bom) + "abc");
  // The limit counts raw file bytes: 3 for the mark plus 3 letters make 6. A limit of 5 yields
  // nullopt although the text returned would have just 3.
  EXPECT_EQ(LiesTextBegrenzt(t / "t", 6), "abc");
  EXPECT_EQ(LiesTextBegrenzt(t / "t", 5), std::nullopt);
  EXPECT_EQ(LiesTextBegrenzt(t / "t", 0), std::nullopt);
  Schreibe(t / "leer", "");
  // An empty file fits even a limit of 0 and gives an empty string, which callers must tell apart
  // from nullopt, the answer for a file that is too large.
  EXPECT_EQ(LiesTextBegrenzt(t / "leer", 0), "");
}

TEST(HaengeAn, VorspannNurAufNeueOderLeereDatei) {
  TempOrdner t;
  fs::path log = t / "starter.log";
  HaengeAn(log, "eins\r\n", Bom);
  // The preamble is passed again but must not be written, as the file now has content. Callers can
  // hand it over on each call.
  HaengeAn(log, "zwei\r\n", Bom);
  EXPECT_EQ(Lies(log), std::string(Bom) + "eins\r\nzwei\r\n");

  Schreibe(t / "leer.log", "");
  // What counts is that the file is empty, not that it is missing.
  HaengeAn(t / "leer.log", "x", "V");
  EXPECT_EQ(Lies(t / "leer.log"), "Vx");

  HaengeAn(t / "ohne.log", "y");
  EXPECT_EQ(Lies(t / "ohne.log"), "y");
  EXPECT_EQ(ArtDes([&] { HaengeAn(t / "fehlt" / "a.log", "z"); }), Fehlerart::EinAusgabe);
}

TEST(HaengeAn, GleichzeitigeSchreiberVerschraenkenKeinenEintrag) {
  // Measured: under Wine 8, concurrent appends through handles with FILE_APPEND_DATA
  // alone lose and overwrite data, plain Win32 calls as well (Windows writes each at the end).
  if (test::UnterWine()) GTEST_SKIP() << "Wine hängt nicht atomar an (gleichzeitige Schreiber überschreiben sich)";
  TempOrdner t;
  fs::path log = t / "starter.log";
  // Gives the file content before the threads start, so their preamble "NIE" must not turn up
  // anywhere.
  HaengeAn(log, "start\n");
  constexpr int schreiber = 8, jeSchreiber = 300;
  std::vector<std::thread> faeden;
  for (int s = 0; s < schreiber; ++s) {
    faeden.emplace_back([&, s] {
      // Long entries, so that a split write would show.
      std::string eintrag = std::string(4000, static_cast<char>('a' + s)) + "\n";
      for (int i = 0; i < jeSchreiber; ++i) HaengeAn(log, eintrag, "NIE");
    });
  }
  for (auto& f : faeden) f.join();

  std::string inhalt = Lies(log);
  ASSERT_TRUE(inhalt.starts_with("start\n"));
  std::vector<int> anzahl(schreiber);
  // Skips the six bytes of "start\n".
  std::size_t pos = 6;
  while (pos < inhalt.size()) {
    std::size_t ende = inhalt.find('\n', pos);
    ASSERT_NE(ende, std::string::npos);
    std::string_view zeile(inhalt.data() + pos, ende - pos);
    // An intact entry is 4000 equal letters before its newline. A torn write would change the
    // length or mix letters, and the letter then credits the entry to its writer, so lost entries
    // show up in the counts below.
    ASSERT_EQ(zeile.size(), 4000u);
    ASSERT_EQ(zeile.find_first_not_of(zeile[0]), std::string_view::npos) << "verschränkter Eintrag";
    ++anzahl[zeile[0] - 'a'];
    pos = ende + 1;
  }
  for (int n : anzahl) EXPECT_EQ(n, jeSchreiber);
}

TEST(Verschiebe, ErsetztEineDateiUndBewegtOrdner) {
  TempOrdner t;
  Schreibe(t / "a", "neu");
  Schreibe(t / "b", "alt");
  Verschiebe(t / "a", t / "b");
  EXPECT_EQ(Lies(t / "b"), "neu");
  EXPECT_FALSE(fs::exists(t / "a"));

  Schreibe(t / "o" / "x", "1");
  Verschiebe(t / "o", t / "p");
  EXPECT_EQ(Lies(t / "p" / "x"), "1");
  EXPECT_EQ(ArtDes([&] { Verschiebe(t / "fehlt", t / "q"); }), Fehlerart::EinAusgabe);
}

// Both ways of moving without replacing must agree on every kind of source and target.
class OhneErsetzen : public ::testing::TestWithParam<bool> {
 protected:
  // Inside the TEST_P bodies this member hides the free function Verschiebe, which replaces an
  // existing file. The parameter true selects the fallback, false the direct way.
  bool Verschiebe(const fs::path& von, const fs::path& nach) {
    return GetParam() ? intern::VerschiebeOhneErsetzenErsatzweise(von, nach) : VerschiebeOhneErsetzen(von, nach);
  }
};

TEST_P(OhneErsetzen, ErsetztNieEinVorhandenesZiel) {
  // Three sources times four targets give twelve combinations, each in a fresh temporary folder so
  // that no case sees the remains of another.
  enum class Quelle { Datei, Ordner, LinkAufOrdner };
  enum class Ziel { Fehlt, Datei, LeererOrdner, VollerOrdner };
  for (Quelle q : {Quelle::Datei, Quelle::Ordner, Quelle::LinkAufOrdner}) {
    // Where the system makes no links (Wine 8), the other sources.
    if (q == Quelle::LinkAufOrdner && test::LinksFehlen()) continue;
    for (Ziel z : {Ziel::Fehlt, Ziel::Datei, Ziel::LeererOrdner, Ziel::VollerOrdner}) {
      SCOPED_TRACE(testing::Message() << "Quelle " << static_cast<int>(q) << ", Ziel " << static_cast<int>(z));
      TempOrdner t;
      fs::path von = t / "von", nach = t / "nach";
      Schreibe(t / "aussen" / "f", "aussen");
      switch (q) {
        case Quelle::Datei: Schreibe(von, "quelle"); break;
        case Quelle::Ordner: Schreibe(von / "f", "quelle"); break;
        case Quelle::LinkAufOrdner: fs::create_directory_symlink(t / "aussen", von); break;
      }
      switch (z) {
        case Ziel::Fehlt: break;
        case Ziel::Datei: Schreibe(nach, "ziel"); break;
        case Ziel::LeererOrdner: fs::create_directory(nach); break;
        case Ziel::VollerOrdner: Schreibe(nach / "g", "ziel"); break;
      }

      bool bewegt = Verschiebe(von, nach);
      EXPECT_EQ(bewegt, z == Ziel::Fehlt);
      // symlink_status looks at the entry itself. Following the link would test the folder it
      // points to, which exists whether or not the link was moved.
      EXPECT_EQ(fs::exists(fs::symlink_status(von)), !bewegt);
      // The source's content is looked for where it must be now: at the target after a move,
      // otherwise still at its old place.
      fs::path quelle = bewegt ? nach : von;
      switch (q) {
        case Quelle::Datei: EXPECT_EQ(Lies(quelle), "quelle"); break;
        case Quelle::Ordner: EXPECT_EQ(Lies(quelle / "f"), "quelle"); break;
        case Quelle::LinkAufOrdner: EXPECT_TRUE(fs::is_symlink(quelle)); break;
      }
      // Moving a link must move the link alone and leave the folder behind it as it was.
      EXPECT_EQ(Lies(t / "aussen" / "f"), "aussen");
      if (!bewegt) {
        // A refused move must leave the target's kind and content unchanged: a file stays a file,
        // a full folder keeps its entry and an empty one stays empty. An empty folder deserves its
        // own case because POSIX rename() would replace it with a folder.
        EXPECT_EQ(fs::is_directory(fs::symlink_status(nach)), z != Ziel::Datei);
        if (z == Ziel::Datei) {
          EXPECT_EQ(Lies(nach), "ziel");
        } else if (z == Ziel::VollerOrdner) {
          EXPECT_EQ(Lies(nach / "g"), "ziel");
        } else {
          EXPECT_TRUE(fs::is_empty(nach));
        }
      }
    }
  }
}

TEST_P(OhneErsetzen, FehlendeQuelleIstEinAusgabefehler) {
  TempOrdner t;
  // A missing source throws. The return value false is kept for an occupied target, so callers can
  // tell the two apart.
  EXPECT_EQ(ArtDes([&] { Verschiebe(t / "fehlt", t / "nach"); }), Fehlerart::EinAusgabe);
  EXPECT_FALSE(fs::exists(t / "nach"));
}

std::string Wegname(const ::testing::TestParamInfo<bool>& weg) { return weg.param ? "Ersatzweise" : "Direkt"; }
INSTANTIATE_TEST_SUITE_P(Dateien, OhneErsetzen, ::testing::Values(false, true), Wegname);

TEST(EntferneBaum, DateiFehlendesUndUnzulaessigeNamen) {
  TempOrdner t;
  Schreibe(t / "datei", "x");
  EntferneBaum(t / "datei");
  EXPECT_FALSE(fs::exists(t / "datei"));
  // Something already missing counts as removed, even when its parent is missing too.
  EXPECT_NO_THROW(EntferneBaum(t / "fehlt"));
  EXPECT_NO_THROW(EntferneBaum(t / "fehlt" / "auch"));

  // "." and ".." name the folder itself or its parent, never something to remove.
  Schreibe(t / "x" / "bleibt", "1");
  for (const fs::path& p : {t / "x" / ".", t / "x" / "y" / "..", fs::path()}) {
    EXPECT_EQ(ArtDes([&] { EntferneBaum(p); }), Fehlerart::Argument) << p;
  }
  EXPECT_EQ(Lies(t / "x" / "bleibt"), "1");
}

TEST(EntferneLeerenOrdner, NurEinLeererOrdnerGeht) {
  TempOrdner t;
  ErstelleOrdner(t / "leer");
  Schreibe(t / "voll" / "bleibt", "1");
  Schreibe(t / "datei", "x");
  // There are three outcomes: true when the folder is gone afterwards, including one that was
  // missing from the start, false when it still holds something, and an exception when the path is
  // a file.
  EXPECT_TRUE(EntferneLeerenOrdner(t / "leer"));
  EXPECT_FALSE(fs::exists(t / "leer"));
  EXPECT_TRUE(EntferneLeerenOrdner(t / "fehlt"));
  EXPECT_FALSE(EntferneLeerenOrdner(t / "voll"));
  EXPECT_EQ(Lies(t / "voll" / "bleibt"), "1");
  EXPECT_EQ(ArtDes([&] { EntferneLeerenOrdner(t / "datei"); }), Fehlerart::EinAusgabe);
  EXPECT_EQ(Lies(t / "datei"), "x");
}

TEST(ErstelleOrdner, LegtElternAnUndScheitertAnEinerDatei) {
  TempOrdner t;
  ErstelleOrdner(t / "a" / "b" / "c");
  EXPECT_TRUE(IstOrdner(t / "a" / "b" / "c"));
  // An existing folder is no error, so callers need not check first.
  EXPECT_NO_THROW(ErstelleOrdner(t / "a" / "b"));
  Schreibe(t / "datei", "x");
  EXPECT_EQ(ArtDes([&] { ErstelleOrdner(t / "datei"); }), Fehlerart::EinAusgabe);
  EXPECT_EQ(ArtDes([&] { ErstelleOrdner(t / "datei" / "unter"); }), Fehlerart::EinAusgabe);
}

TEST(Absolut, MachtAbsolutUndNormalisiert) {
  // The test creates none of these folders, so dot segments must be resolved without them
  // existing: "b/.." cancels out and leaves a/c below the current folder.
  EXPECT_EQ(Absolut("a/./b/../c"), fs::current_path() / "a" / "c");
  const fs::path wurzel = fs::current_path().root_path();
  EXPECT_EQ(Absolut(wurzel / "x/../y//z"), wurzel / "y" / "z");
  EXPECT_EQ(ArtDes([] { Absolut(""); }), Fehlerart::Argument);
}

TEST(IstDateiIstOrdner, FolgenLinks) {
  TempOrdner t;
  Schreibe(t / "d", "x");
  fs::create_directory(t / "o");
  struct Fall {
    const char* name;
    bool datei, ordner;
  };
  std::vector<Fall> faelle = {{"d", true, false}, {"o", false, true}, {"fehlt", false, false}};
  // Where the system makes no links (Wine 8), the cases without one.
  if (!test::LinksFehlen()) {
    fs::create_symlink(t / "d", t / "ld");
    fs::create_directory_symlink(t / "o", t / "lo");
    // A dangling link is neither file nor folder, because both queries judge what the link points
    // to.
    fs::create_symlink(t / "nirgends", t / "lx");
    faelle.insert(faelle.end(), {{"ld", true, false}, {"lo", false, true}, {"lx", false, false}});
  }
  for (const Fall& f : faelle) {
    EXPECT_EQ(IstDatei(t / f.name), f.datei) << f.name;
    EXPECT_EQ(IstOrdner(t / f.name), f.ordner) << f.name;
  }
}

TEST(KopiereUeber, GanzVomAnfang) {
  TempOrdner t;
  Schreibe(t / "quelle", "neuer Inhalt");
  Schreibe(t / "ziel", "ein längerer alter Inhalt");
  const Deskriptor von = OeffneZumLesen(t / "quelle");
  char anfang[4];
  // Moves the read position of the open file to 4. Both copies below must still begin at byte 0,
  // and the second must not start where the first stopped.
  ASSERT_EQ(von.Lies(anfang, sizeof anfang, t / "quelle"), sizeof anfang);

  KopiereUeber(von, t / "ziel");
  KopiereUeber(von, t / "neu");
  // "ziel" held a longer text before, so a copy that did not cut the file to its new length would
  // leave the old tail behind.
  for (const char* name : {"ziel", "neu"}) {
    EXPECT_EQ(Lies(t / name), "neuer Inhalt") << name;
  }
  fs::create_directory(t / "ordner");
  EXPECT_EQ(ArtDes([&] { KopiereUeber(von, t / "ordner"); }), Fehlerart::EinAusgabe);
}

// Whatever way the copy is made (a clone read back, or through the buffer), the reader
// is handed exactly the bytes the copy holds, in order, from the source's start.
TEST(KopiereMitlesend, ReichtJedesByteDerKopieWeiter) {
  TempOrdner t;
  const std::size_t groessen[] = {0, 3, 4096, 2 * 1024 * 1024 + 5};  // the last in several pieces
  for (const std::size_t groesse : groessen) {
    SCOPED_TRACE(groesse);
    std::string inhalt(groesse, '\0');
    // Scatters the byte values, with 0 at i = 0 and 187 at i = 1, so that a piece skipped,
    // repeated or passed on out of order changes the string.
    for (std::size_t i = 0; i < groesse; ++i) inhalt[i] = static_cast<char>((i * 2654435761u) >> 13);
    Schreibe(t / "quelle", inhalt);
    // The old target is 100 bytes longer than the source, so it also has to be shortened, even to
    // nothing for size 0.
    Schreibe(t / "ziel", std::string(groesse + 100, 'a'));
    const Deskriptor von = OeffneZumLesen(t / "quelle");
    char anfang[2];
    von.Lies(anfang, sizeof anfang, t / "quelle");
    std::string gesehen;
    const std::uint64_t kopiert = KopiereMitlesend(
        von, t / "quelle", t / "ziel", [&](const char* daten, std::size_t anzahl) { gesehen.append(daten, anzahl); });
    EXPECT_EQ(kopiert, groesse);
    // EXPECT_EQ would print both strings on a mismatch, here up to two megabytes each.
    EXPECT_TRUE(gesehen == inhalt);
    EXPECT_TRUE(Lies(t / "ziel") == inhalt);
  }
}

TEST(KopiereBereich, AnStellenUndVonVielenFaedenZugleich) {
  TempOrdner t;
  std::string quelle(3 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < quelle.size(); ++i) quelle[i] = static_cast<char>((i * 2654435761u) >> 11);
  Schreibe(t / "quelle", quelle);
  const Deskriptor von = OeffneZumLesen(t / "quelle");
  // Ranges written out of order, the last one running past the source's end.
  std::string soll(2 * 1024 * 1024, '\0');
  {
    Zieldatei ziel(t / "ziel");
    // The upper half is written first, so the target has a gap of 1 MiB that the next two writes
    // fill in part.
    EXPECT_EQ(KopiereBereich(von, 100, ziel.Datei(), 1024 * 1024, 1024 * 1024, t / "quelle", "ziel"), 1024u * 1024);
    ziel.Datei().SchreibeAn("abc", 3, 5, "ziel");
    // Asks for 500 bytes where the source has 10 left. The result is the number really copied, and
    // reaching the end is no error.
    EXPECT_EQ(KopiereBereich(von, quelle.size() - 10, ziel.Datei(), 10, 500, t / "quelle", "ziel"), 10u);
    ziel.Schliesse();
  }
  soll.replace(1024 * 1024, 1024 * 1024, quelle.substr(100, 1024 * 1024));
  soll.replace(5, 3, "abc");
  soll.replace(10, 10, quelle.substr(quelle.size() - 10));
  EXPECT_EQ(Lies(t / "ziel"), soll);

  // Positioned reads of one open file from several threads do not disturb each other.
  std::vector<std::thread> faeden;
  std::vector<int> falsch(4, 0);
  for (int f = 0; f < 4; ++f) {
    faeden.emplace_back([&, f] {
      char puffer[4096];
      // Thread f reads blocks f, f + 4, f + 8 and so on, so the threads interleave over the whole
      // file. The 17 bytes left after 768 full blocks fall to thread 0; substr shortens the
      // expected piece in the same way.
      for (std::uint64_t stelle = static_cast<std::uint64_t>(f) * 4096; stelle < quelle.size(); stelle += 4 * 4096) {
        const std::size_t n = von.LiesAn(puffer, sizeof puffer, stelle, t / "quelle");
        falsch[f] += std::string_view(puffer, n) != std::string_view(quelle).substr(stelle, sizeof puffer);
      }
    });
  }
  for (std::thread& faden : faeden) faden.join();
  EXPECT_EQ(falsch, std::vector<int>(4, 0));
  char rest[8];
  // Reading exactly at the end returns 0 bytes and does not throw.
  EXPECT_EQ(von.LiesAn(rest, sizeof rest, quelle.size(), t / "quelle"), 0u);
}

TEST(KopiereUeber, SchreibtNieDurchEinenLinkUndHaeltBeimAbbruch) {
  TempOrdner t;
  Schreibe(t / "quelle", "inhalt");
  // Where the system makes no links (Wine 8), only the cancelled copy.
  if (!test::LinksFehlen()) {
    Schreibe(t / "fremd", "bleibt");
    fs::create_symlink(t / "fremd", t / "link");
    fs::create_symlink(t / "fehlt", t / "haengend");
    // One link leads to an existing file and one to nothing. Writing through the first would
    // change "fremd", through the second it would create "fehlt"; the checks after the loop rule
    // out both.
    for (const char* name : {"link", "haengend"}) {
      EXPECT_EQ(ArtDes([&] { KopiereUeber(t / "quelle", t / name); }), Fehlerart::EinAusgabe) << name;
      EXPECT_FALSE(TryKopiereUeber(t / "quelle", t / name)) << name;
    }
    EXPECT_EQ(Lies(t / "fremd"), "bleibt");
    EXPECT_FALSE(fs::exists(t / "fehlt"));
  }

  std::stop_source stopp;
  stopp.request_stop();
  // The token is already stopped before the call. The Try form turns input/output errors into
  // false but lets a cancellation through as an exception, so callers must be ready for it.
  EXPECT_EQ(ArtDes([&] { TryKopiereUeber(t / "quelle", t / "kopie", stopp.get_token()); }), Fehlerart::Abbruch);
}

TEST(Dateien, SystemfehlerHabenIhreArt) {
  // EINVAL and EILSEQ: names a FAT or exFAT drive refuses (* ? < > | ") and the like
  // fail the call, as any input/output error does, and are swallowed where those are.
  const std::vector<std::pair<int, Fehlerart>> faelle = {
      {ENOENT, Fehlerart::EinAusgabe}, {EINVAL, Fehlerart::EinAusgabe}, {EILSEQ, Fehlerart::EinAusgabe},
      {ENOSPC, Fehlerart::EinAusgabe}, {EACCES, Fehlerart::Zugriff},    {EROFS, Fehlerart::Zugriff},
      {ECANCELED, Fehlerart::Abbruch},
  };
  for (const auto& [nummer, art] : faelle) {
    EXPECT_EQ(ArtVon(nummer), art) << nummer;
    // The same number wrapped in generic_category must give the same kind. The category matters,
    // as system_category on Windows would read the number as a Win32 code.
    EXPECT_EQ(ArtVon(std::error_code(nummer, std::generic_category())), art) << nummer;
  }
}

// The outcome comes back in the return value: false where EntferneBaum throws an argument error,
// true once the file is gone.
TEST(Dateien, TryEntferneBaumBeendetNieDenProzess) {
  TempOrdner t;
  Schreibe(t / "datei", "x");
  EXPECT_FALSE(TryEntferneBaum(t / ".."));           // a programming error, not swallowed by EntferneBaum
  EXPECT_TRUE(TryEntferneBaum(t / "datei"));
  EXPECT_FALSE(fs::exists(t / "datei"));
}

}  // namespace
}  // namespace velmar::dateien
