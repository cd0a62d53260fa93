// The update source of a product: "quelle.txt", the choice of the kind of source,
// and the expected size of a file-by-file package.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "Plattform/Pfadtext.h"
#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"
#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"
#include "Plattform/Fehler.h"
#include "Starter/Katalog.h"
#include "Starterteile.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Zip.h"

namespace velmar::starter {
namespace {

namespace fs = std::filesystem;
using aktualisierung::HttpsQuelle;
using aktualisierung::OrdnerQuelle;
using test::Lies;
using test::Schreibe;

// Runs the test in another working folder.
class Arbeitsordner {
 public:
  // The initialiser list runs before the body, so vorher_ holds the old folder by the time the
  // switch happens. The working folder belongs to the whole process, not to this object.
  explicit Arbeitsordner(const fs::path& ordner) : vorher_(fs::current_path()) { fs::current_path(ordner); }
  ~Arbeitsordner() { fs::current_path(vorher_); }
  // A copy would set the old folder a second time, possibly after another test had changed it.
  Arbeitsordner(const Arbeitsordner&) = delete;
  Arbeitsordner& operator=(const Arbeitsordner&) = delete;

 private:
  fs::path vorher_;
};

class Quelle : public ::testing::Test {
 protected:
  fs::path Merkdatei() const { return teile_.ablagen.ProduktOrt("studio") / "quelle.txt"; }

  // The kind of source and its address or folder.
  std::string Gewaehlt() const {
    const auto quelle = teile_.quellwahl.Quelle(studio_);
    if (const auto* https = dynamic_cast<const HttpsQuelle*>(quelle.get())) return "https " + https->Basis();
    if (const auto* ordner = dynamic_cast<const OrdnerQuelle*>(quelle.get())) return "ordner " + dateien::Utf8(ordner->Ordner());
    return "?";
  }

  test::TempOrdner basis_;
  const Starterteile teile_{Starterumgebung{.Basis = basis_.Pfad(), .Rid = "linux-x64"}};
  const Katalogeintrag& studio_ = *Katalog::Finde("studio");
};

TEST_F(Quelle, OhneQuelletxtDieAdresseDesKatalogs) {
  // The next line compares with the catalogue's text as it stands. The other tests show that an
  // address gains a missing "/" at its end, so that comparison holds only if the catalogue's
  // already has one.
  ASSERT_TRUE(studio_.Quelle.ends_with("/"));
  EXPECT_EQ(Gewaehlt(), "https " + studio_.Quelle);
}

TEST_F(Quelle, GemerkterTextWaehltDieArt) {
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {" \thttps://x.example/q \r\n", "https https://x.example/q/"},
      {"\xEF\xBB\xBFhttps://x.example/q/", "https https://x.example/q/"},
      {"http://127.0.0.1:8080/q", "https http://127.0.0.1:8080/q/"},
      {"ftp://x.example/q", "ordner ftp://x.example/q"},
      {"/srv/quelle\n", "ordner /srv/quelle"},
      // An emptied file remembers nothing (not the working folder).
      {"", "https " + studio_.Quelle},
      {" \r\n\t", "https " + studio_.Quelle},
  };
  for (const auto& [inhalt, erwartet] : faelle) {
    Schreibe(Merkdatei(), inhalt);
    EXPECT_EQ(Gewaehlt(), erwartet) << inhalt;
  }
  // Only a hand-edited file can hold this: the command ends with the source's refusal.
  Schreibe(Merkdatei(), "http://x.example/q");
  try {
    teile_.quellwahl.Quelle(studio_);
    ADD_FAILURE() << "angenommen";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Argument);
    EXPECT_STREQ(f.what(), "Nur https (http nur lokal).");
  }
}

TEST_F(Quelle, MerkeQuelleSchreibtAdresseOderVollenPfad) {
  teile_.quellwahl.MerkeQuelle("studio", "https://x.example/q");
  EXPECT_EQ(Lies(Merkdatei()), "https://x.example/q");  // no byte-order mark, no line break
  EXPECT_EQ(Gewaehlt(), "https https://x.example/q/");

  test::TempOrdner w;
  const Arbeitsordner in(w.Pfad());
  teile_.quellwahl.MerkeQuelle("studio", "quellordner");
  const std::string voll = dateien::Utf8(fs::current_path() / "quellordner");
  EXPECT_EQ(Lies(Merkdatei()), voll);
  EXPECT_EQ(Gewaehlt(), "ordner " + voll);
  EXPECT_FALSE(fs::exists(dateien::Pfad(dateien::Utf8(Merkdatei()) + ".neu")));
}

TEST_F(Quelle, AbgelehnteAdresseWirdNieGemerkt) {
  const auto merke = [&](const std::string& adresse) {
    try {
      teile_.quellwahl.MerkeQuelle("studio", adresse);
    } catch (const Fehler& f) {
      EXPECT_EQ(f.Art(), Fehlerart::Argument);
      return std::string(f.what());
    }
    return std::string("gemerkt");
  };
  EXPECT_EQ(merke("http://updates.example/q"), "Nur https (http nur lokal).");
  EXPECT_FALSE(fs::exists(teile_.ablagen.ProduktOrt("studio")));  // nothing written, not even the folder

  teile_.quellwahl.MerkeQuelle("studio", "https://x.example/q");
  EXPECT_EQ(merke("http://127.0.0.1.example/q"), "Nur https (http nur lokal).");
  // Another scheme is no folder named "ftp:".
  for (const std::string adresse : {"ftp://x.example/q", "file:///srv/quelle", "svn+ssh://x/q"}) {
    EXPECT_EQ(merke(adresse), "Die Quelle „" + adresse + "“ ist weder eine https-Adresse (http nur lokal) noch ein Ordner.");
  }
  EXPECT_EQ(Lies(Merkdatei()), "https://x.example/q");
  EXPECT_EQ(Gewaehlt(), "https https://x.example/q/");
}

TEST_F(Quelle, GemerkteAdresseWirdBefragt) {
  test::TempOrdner baum;
  Schreibe(baum / "starter/ziel.json", R"({"fassung": "1.2.3.4"})");
  Schreibe(baum / "starter/fassungen/1.2.3.4/linux-x64.json",
           R"({"datei": "paket.zip", "sha256": ")" + std::string(64, 'c') + R"("})");
  const test::Nginx server(baum.Pfad());
  teile_.quellwahl.MerkeQuelle("studio", server.Http("/starter"));

  const auto antwort = teile_.quellwahl.Quelle(studio_)->ZielAsync("linux-x64", {});
  ASSERT_TRUE(antwort.Auftrag);
  EXPECT_EQ(antwort.Auftrag->Url, "fassungen/1.2.3.4/paket.zip");
  EXPECT_EQ(server.WarteAufAnfragen(1, "/starter/ziel.json"), 1u);
}

// Sizes come as text and are inserted without quotes, so they become JSON numbers: {"5", "7"}
// gives the files d0 with 5 and d1 with 7.
std::string Manifest(const std::string& rid, const std::vector<std::string>& groessen) {
  std::string dateien;
  for (std::size_t i = 0; i < groessen.size(); ++i)
    dateien += std::string(i ? ", " : "") + R"({"pfad": "d)" + std::to_string(i) + R"(", "sha256": ")" +
               std::string(64, 'a') + R"(", "groesse": )" + groessen[i] + "}";
  return R"({"produkt": "studio", "fassung": "1.2.3.4", "rids": {")" + rid + R"(": {"dateien": [)" + dateien + "]}}}";
}

TEST_F(Quelle, Gesamtgroesse) {
  const std::string groesste = std::to_string(std::numeric_limits<std::int64_t>::max());
  const std::vector<std::pair<std::vector<test::Zipeintrag>, std::int64_t>> faelle = {
      {{{"inhalt.json", "{}"}}, 0},
      {{{"manifest.json", Manifest("win-x64", {"5"})}}, 0},
      {{{"manifest.json", Manifest("linux-x64", {"5", "7", "0"})}}, 12},
      // Sizes from a package not verified yet: the sum stops at the largest value.
      {{{"manifest.json", Manifest("linux-x64", {groesste, "1", groesste})}}, std::numeric_limits<std::int64_t>::max()},
  };
  const fs::path paket = basis_ / "laden.paket";
  for (const auto& [eintraege, erwartet] : faelle) {
    test::BaueZip(paket, eintraege);
    EXPECT_EQ(teile_.quellwahl.Gesamtgroesse(paket), erwartet) << eintraege.front().inhalt;
  }
  Schreibe(paket, "kein ZIP");
  EXPECT_EQ(teile_.quellwahl.Gesamtgroesse(paket), 0);
}

}  // namespace
}  // namespace velmar::starter
