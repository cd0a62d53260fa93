// The launcher log "starter.log": its bytes, dropped entries, concurrent writers.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "Starter/Starterprotokoll.h"
#include "Starterhilfe.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::starter {
namespace {

const std::string Bom = "\xEF\xBB\xBF";

class Melde : public testing::Test {
 protected:
  std::filesystem::path Log() const { return basis_ / "protokoll" / "starter.log"; }

  // Logs the messages and returns what reached the error stream.
  std::string MeldeAlle(const Starterprotokoll& protokoll, std::initializer_list<std::string_view> meldungen) {
    testing::internal::CaptureStderr();
    for (auto meldung : meldungen) protokoll.Melde(meldung);
    return testing::internal::GetCapturedStderr();
  }

  test::TempOrdner basis_;
  const Starterumgebung umgebung_{.Basis = basis_.Pfad()};
  const Starterprotokoll protokoll_{umgebung_};
};

TEST_F(Melde, NeueDateiZeitstempelUndCrLf) {
  const std::time_t vorher = test::Jetzt();
  const std::string fehlerausgabe = MeldeAlle(protokoll_, {"eins", "zwei\nZeilen", "drei – „ü“"});
  const std::time_t nachher = test::Jetzt();

  EXPECT_EQ(fehlerausgabe, "eins\nzwei\nZeilen\ndrei – „ü“\n");
  const std::string inhalt = test::Lies(Log());
  const auto eintraege = test::LiesProtokoll(inhalt);
  ASSERT_EQ(eintraege.size(), 3u) << inhalt;
  for (const auto& eintrag : eintraege) {
    EXPECT_GE(eintrag.Zeit, test::Ortszeit(vorher));
    EXPECT_LE(eintrag.Zeit, test::Ortszeit(nachher));
  }
  EXPECT_EQ(inhalt, Bom + eintraege[0].Zeit + " eins\r\n" + eintraege[1].Zeit + " zwei\nZeilen\r\n" +
                        eintraege[2].Zeit + " drei – „ü“\r\n");
}

TEST_F(Melde, BomNurAmAnfangEinerLeerenDatei) {
  test::Schreibe(Log(), "");
  MeldeAlle(protokoll_, {"a"});
  const std::string neu = test::Lies(Log());
  EXPECT_EQ(neu.substr(0, 3), Bom);
  EXPECT_EQ(neu.substr(3 + 19), " a\r\n");

  // A file that has content already is only appended to, whatever it holds.
  test::Schreibe(Log(), "alt\n");
  MeldeAlle(protokoll_, {"b"});
  const std::string inhalt = test::Lies(Log());
  EXPECT_EQ(inhalt.substr(0, 4), "alt\n");
  EXPECT_EQ(inhalt.substr(4 + 19), " b\r\n");
}

TEST_F(Melde, GehtUeberEinMebibyteAufEineNeueDatei) {
  // Exactly the bound is appended to; one byte more becomes ".1" (replacing the older
  // one) and the entry starts a fresh file.
  const std::string voll(Starterprotokoll::Protokollgrenze, 'x');
  test::Schreibe(Log(), voll);
  MeldeAlle(protokoll_, {"a"});
  EXPECT_EQ(test::Lies(Log()).size(), voll.size() + 19 + 4);
  EXPECT_FALSE(std::filesystem::exists(Log().string() + ".1"));

  test::Schreibe(Log().string() + ".1", "älter");
  MeldeAlle(protokoll_, {"b"});
  EXPECT_EQ(test::Lies(Log().string() + ".1").size(), voll.size() + 19 + 4);
  const std::string neu = test::Lies(Log());
  EXPECT_EQ(neu.substr(0, 3), Bom);
  EXPECT_EQ(neu.substr(3 + 19), " b\r\n");
}

TEST_F(Melde, UnschreibbaresProtokollVerwirftNurDenEintrag) {
  // The base folder is a file: the log folder cannot be made.
  test::Schreibe(basis_ / "datei", "x");
  const Starterumgebung aufDatei{.Basis = basis_ / "datei"};
  EXPECT_EQ(MeldeAlle(Starterprotokoll(aufDatei), {"geht nicht"}), "geht nicht\n");

  // "starter.log" is a folder: the append fails.
  std::filesystem::create_directories(Log());
  EXPECT_EQ(MeldeAlle(protokoll_, {"auch nicht"}), "auch nicht\n");
  EXPECT_TRUE(std::filesystem::is_directory(Log()));
}

}  // namespace
}  // namespace velmar::starter
