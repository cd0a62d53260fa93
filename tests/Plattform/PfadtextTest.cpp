/*
 * Checks that UTF-8 text survives the way into a path, through the file system and back. Pfad and
 * Utf8 convert, the file functions create and list, and the names that come back are compared byte
 * for byte; error messages must carry the same text.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::dateien {
namespace {

// Names beyond ASCII: two-byte, three-byte and four-byte sequences (the last a
// surrogate pair in UTF-16), with spaces and dots between.
constexpr std::string_view Namen[] = {"Jürgen", "Bücher ä.txt", "Ελληνικά", "日本語.json", "\U0001F600 Lächeln"};

TEST(Pfadtext, DerTextNenntDieDateiDieDieOrdnerlisteMitDemselbenTextZeigt) {
  test::TempOrdner temp;
  const fs::path basis = temp.Pfad() / Pfad("Zürich ö");
  ErstelleOrdner(basis);
  for (std::string_view name : Namen) {
    SCOPED_TRACE(std::string(name));
    EXPECT_EQ(Utf8(Pfad(name)), name);
    const fs::path ordner = basis / Pfad(name);
    ErstelleOrdner(ordner);
    // Folder and file share the name, so it is tested in both roles.
    ErsetzeAtomar(ordner / Pfad(name), "inhalt");

    const std::vector<Ordnereintrag> eintraege = ListeOrdner(ordner);
    // Exactly one entry also shows that the atomic write left no second file behind.
    ASSERT_EQ(eintraege.size(), 1u);
    EXPECT_EQ(eintraege[0].name, name);
    EXPECT_EQ(Utf8(eintraege[0].pfad.filename()), name);
    // The entry lies at basis/name/name, so two steps up from the file is the base folder.
    EXPECT_EQ(Utf8(eintraege[0].pfad.parent_path().parent_path().filename()), "Zürich ö");
    EXPECT_EQ(LiesText(eintraege[0].pfad), "inhalt");
  }
  // No two names fell together into one folder.
  EXPECT_EQ(ListeOrdner(basis).size(), std::size(Namen));
}

TEST(Pfadtext, EineMeldungNenntDenPfadInUtf8) {
  test::TempOrdner temp;
  const fs::path fehlt = temp.Pfad() / Pfad("Jürgen") / Pfad("ä.txt");
  try {
    ListeOrdner(fehlt);
    FAIL() << "ein fehlender Ordner wird gelistet";
  } catch (const Fehler& f) {
    const std::string meldung = f.what();
    EXPECT_NE(meldung.find("„" + Utf8(fehlt) + "“"), std::string::npos) << meldung;
    EXPECT_NE(meldung.find("Jürgen"), std::string::npos) << meldung;
    EXPECT_NE(meldung.find("ä.txt“"), std::string::npos) << meldung;
  }
}

}  // namespace
}  // namespace velmar::dateien
