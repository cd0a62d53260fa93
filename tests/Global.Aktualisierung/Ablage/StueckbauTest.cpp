// The update of a version whose two large files changed a little (bytes inserted in
// the middle of one, a few changed in place in the other), taken in file by file
// after the first version: with chunk maps in the source only the changed pieces
// travel, from a folder and from nginx; without maps, with maps that lie, and from
// servers that serve no ranges, answer 416 or whose file changed between two
// requests, the files come whole. Every way ends in exactly the new version.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Stueckkarte.h"
#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"
#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/Rohserver.h"
#include "Testhilfe/TempOrdner.h"
#include "tests/Global.Aktualisierung/Aufnahmehilfe.h"
#include "tests/Global.Aktualisierung/Vorgaben.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using test::Quelldatei;

using test::ShaDerBytes;
using test::Zufallsbytes;

// Forwards to a source and counts what it fetched: whole files by address, and the
// bytes of ranges.
class Zaehlend final : public IQuelle {
 public:
  explicit Zaehlend(IQuelle& quelle) : quelle_(quelle) {}
  Zielantwort ZielAsync(const std::string& rid, std::stop_token abbruch) override {
    return quelle_.ZielAsync(rid, std::move(abbruch));
  }
  using IQuelle::HolenAsync;
  bool HolenAsync(const std::string& relativ, const fs::path& ziel, std::optional<std::uint64_t> hoechstens,
                  std::stop_token abbruch) override {
    const bool gut = quelle_.HolenAsync(relativ, ziel, hoechstens, std::move(abbruch));
    const std::lock_guard sperre(sperre_);
    if (gut) ganz.insert(relativ);
    return gut;
  }
  Bereichsausgang HoleBereicheAsync(const std::string& relativ, const std::vector<Dateibereich>& bereiche,
                                    const Bereichsempfang& empfang, std::stop_token abbruch) override {
    return quelle_.HoleBereicheAsync(
        relativ, bereiche,
        [&](std::size_t i, std::uint64_t stelle, std::string_view bytes) {
          bereichsbytes += bytes.size();
          return empfang(i, stelle, bytes);
        },
        std::move(abbruch));
  }
  std::size_t Gleichzeitig() const noexcept override { return quelle_.Gleichzeitig(); }
  bool BerichtAsync(const Starterbericht& bericht, std::stop_token abbruch) override {
    return quelle_.BerichtAsync(bericht, std::move(abbruch));
  }

  std::set<std::string> ganz;
  std::atomic<std::uint64_t> bereichsbytes{0};

 private:
  IQuelle& quelle_;
  std::mutex sperre_;
};

class Stueckbau : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string gross = Zufallsbytes(3 * 1024 * 1024, 1), mittel = Zufallsbytes(1536 * 1024, 2);
    eins_ = {{"App", "#!/bin/sh\nexit 0\n"}, {"lib/gross.bin", gross}, {"mittel.bin", mittel}, {"klein.txt", "eins"}};
    zwei_ = eins_;
    zwei_[1].inhalt.insert(1536 * 1024, Zufallsbytes(256 * 1024, 3));  // inserted in the middle
    zwei_[2].inhalt.replace(600 * 1024, 4096, Zufallsbytes(4096, 4));   // changed in place
    zwei_[3].inhalt = "zwei";
    v1_ = quelle_.Veroeffentliche("1.0.0.0", eins_);
    v2_ = quelle_.Veroeffentliche("1.0.0.1", zwei_);
  }

  // The maps a publisher writes, beside the large files of both versions.
  void SchreibeKarten() {
    for (const auto* version : {&eins_, &zwei_}) {
      for (const Quelldatei& d : *version) {
        if (d.inhalt.size() < Stueckkarte::Schwelle) continue;
        const Stueckkarte karte{d.inhalt.size(), ShaDerBytes(d.inhalt), Stueckelung::VonBytes(d.inhalt).Stuecke};
        test::Schreibe(quelle_.Ordner() / Stueckkarte::Adresse(karte.Sha256), karte.ZuText());
      }
    }
  }
  std::string Adresse(std::size_t datei) const { return "dateien/" + ShaDerBytes(zwei_[datei].inhalt); }

  // Version 1 from the folder, then version 2 from the given source; the store's
  // version 2 must be exactly the new files.
  void Aktualisiere(IQuelle& quelle) {
    OrdnerQuelle ordner(quelle_.Ordner());
    ASSERT_EQ(ablage_.AufnehmenAsync(v1_.paket, v1_.auftrag, ordner, {}), Fehlermeldung());
    ASSERT_EQ(ablage_.AufnehmenAsync(v2_.paket, v2_.auftrag, quelle, {}), Fehlermeldung());
    std::map<std::string, std::string> erwartet;
    for (const Quelldatei& d : zwei_) erwartet[d.pfad] = d.inhalt;
    erwartet["lib"] = "<ordner>";
    std::map<std::string, std::string> baum = test::Baum(ablage_.Fassungsordner("1.0.0.1"));
    baum.erase(".velmar-manifest.json");
    EXPECT_EQ(baum, erwartet);
    EXPECT_EQ(Teilordner(), 0);
  }
  int Teilordner() const {
    int n = 0;
    for (const auto& e : fs::directory_iterator(ablage_.Fassungen())) n += e.path().extension() == ".teil";
    return n;
  }

  test::TempOrdner tmp_;
  test::Quellordner quelle_{tmp_ / "quelle"};
  const Ablage ablage_{test::Vorgaben(tmp_ / "ablage")};
  std::vector<Quelldatei> eins_, zwei_;
  test::Quellordner::Veroeffentlicht v1_, v2_;
};

// What a delta may cost at most: what changed, the pieces around it.
constexpr std::uint64_t Hoechstens = 256 * 1024 + 4096 + 4 * Stueckelung::Hoechst;

TEST_F(Stueckbau, AusDemOrdnerNurDieGeaendertenStuecke) {
  SchreibeKarten();
  OrdnerQuelle ordner(quelle_.Ordner());
  Zaehlend quelle(ordner);
  Aktualisiere(quelle);
  EXPECT_FALSE(quelle.ganz.contains(Adresse(1)));
  EXPECT_FALSE(quelle.ganz.contains(Adresse(2)));
  EXPECT_TRUE(quelle.ganz.contains(Adresse(3)));  // small: whole
  EXPECT_GE(quelle.bereichsbytes.load(), 256u * 1024 + 4096);
  EXPECT_LE(quelle.bereichsbytes.load(), Hoechstens);
}

TEST_F(Stueckbau, OhneKartenGanzeDateien) {
  OrdnerQuelle ordner(quelle_.Ordner());
  Zaehlend quelle(ordner);
  Aktualisiere(quelle);
  EXPECT_TRUE(quelle.ganz.contains(Adresse(1)));
  EXPECT_TRUE(quelle.ganz.contains(Adresse(2)));
  EXPECT_EQ(quelle.bereichsbytes.load(), 0u);
}

TEST_F(Stueckbau, EineKarteDieLuegtFuehrtZurGanzenDatei) {
  SchreibeKarten();
  const fs::path datei = quelle_.Ordner() / Stueckkarte::Adresse(ShaDerBytes(zwei_[1].inhalt));
  const std::string echt = test::Lies(datei);
  const Stueckkarte karte = *Stueckkarte::Lies(echt, zwei_[1].inhalt.size(), ShaDerBytes(zwei_[1].inhalt));
  // Every piece claims the next one's hash: the ranges fetched instead still verify.
  Stueckkarte verschoben = karte;
  for (std::size_t i = 0; i + 1 < karte.Stuecke.size(); ++i) verschoben.Stuecke[i].Sha256 = karte.Stuecke[i + 1].Sha256;
  // Made of the old file's first piece over and over: all but the last piece are had
  // locally, and the file assembled from them does not verify.
  const Stueck erstes = Stueckelung::VonBytes(eins_[1].inhalt).Stuecke.front();
  Stueckkarte wiederholt{karte.Groesse, karte.Sha256, {}};
  for (std::uint64_t a = 0; a < karte.Groesse; a += erstes.Laenge)
    wiederholt.Stuecke.push_back({a, std::min(erstes.Laenge, karte.Groesse - a), erstes.Sha256});
  const std::string andereDatei = test::Lies(quelle_.Ordner() / Stueckkarte::Adresse(ShaDerBytes(eins_[1].inhalt)));
  const struct {
    std::string text;
    bool ganz;  // the file is fetched whole in the end
  } faelle[] = {
      {verschoben.ZuText(), false},
      {wiederholt.ZuText(), true},
      {andereDatei, true},
      {echt + std::string(2 * echt.size(), '0'), true},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.text.substr(0, 200));
    test::Schreibe(datei, fall.text);
    test::EntferneAlles(tmp_ / "ablage");
    OrdnerQuelle ordner(quelle_.Ordner());
    Zaehlend quelle(ordner);
    Aktualisiere(quelle);
    EXPECT_EQ(quelle.ganz.contains(Adresse(1)), fall.ganz);
    EXPECT_FALSE(quelle.ganz.contains(Adresse(2)));
  }
}

TEST_F(Stueckbau, VonNginxNurDieGeaendertenStueckeUndDieKarten) {
  SchreibeKarten();
  const test::Nginx server(quelle_.Ordner());
  HttpsQuelle https(server.Https("/"), HttpsTransport{.Zertifikate = server.Zertifizierungsstelle()});
  Zaehlend quelle(https);
  const std::uint64_t vorher = server.Bytes();
  Aktualisiere(quelle);
  EXPECT_FALSE(quelle.ganz.contains(Adresse(1)));
  EXPECT_FALSE(quelle.ganz.contains(Adresse(2)));
  // Everything of version 2 the server sent (the package aside): the small file,
  // the maps and the pieces.
  server.WarteAufAnfragen(server.Anfragen() + 1, {}, std::chrono::milliseconds(300));
  const std::uint64_t gesendet = server.Bytes() - vorher;
  EXPECT_LE(gesendet, Hoechstens + 4 + 2 * 16 * 1024 + 8 * 1024);
  EXPECT_GE(gesendet, 256u * 1024 + 4096);
}

// Serves the source folder over plain http, one request per connection; ranges as
// the case says.
enum class Bereichsart { Keine, Immer416, Veraendert };

struct Folgsamer {
  fs::path wurzel;
  Bereichsart art;
  std::atomic<int> ganzeAntworten{0};

  void operator()(test::Rohverbindung& v) {
    const std::string anfrage = v.LiesAnfrage();
    const std::size_t pfadanfang = anfrage.find(' ') + 2, pfadende = anfrage.find(' ', pfadanfang);
    if (anfrage.empty() || pfadende == std::string::npos) return;
    const fs::path datei = wurzel / anfrage.substr(pfadanfang, pfadende - pfadanfang);
    if (!fs::is_regular_file(datei)) {
      v.Sende("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    const std::string inhalt = test::Lies(datei);
    const std::size_t bereich = anfrage.find("Range: bytes=");
    if (bereich == std::string::npos || art == Bereichsart::Keine) {
      ++ganzeAntworten;
      v.Sende("HTTP/1.1 200 OK\r\nETag: \"1\"\r\nContent-Length: " + std::to_string(inhalt.size()) +
              "\r\nConnection: close\r\n\r\n" + inhalt);
      return;
    }
    if (art == Bereichsart::Immer416) {
      v.Sende("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(inhalt.size()) +
              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    // The file changed since: another validator, other bytes, for the first range asked.
    const std::uint64_t anfang = std::stoull(anfrage.substr(bereich + 13));
    const std::uint64_t ende = std::stoull(anfrage.substr(anfrage.find('-', bereich + 13) + 1)) + 1;
    ++aenderungen;
    v.Sende("HTTP/1.1 206 Partial Content\r\nETag: \"" + std::to_string(aenderungen) + "\"\r\nContent-Range: bytes " +
            std::to_string(anfang) + "-" + std::to_string(ende - 1) + "/" + std::to_string(inhalt.size()) +
            "\r\nContent-Length: " + std::to_string(ende - anfang) + "\r\nConnection: close\r\n\r\n" +
            Zufallsbytes(ende - anfang, aenderungen));
  }
  int aenderungen = 1;
};

TEST_F(Stueckbau, ServerOhneBereicheMit416OderGeaenderterDateiLiefertGanz) {
  SchreibeKarten();
  for (const Bereichsart art : {Bereichsart::Keine, Bereichsart::Immer416, Bereichsart::Veraendert}) {
    SCOPED_TRACE(static_cast<int>(art));
    test::EntferneAlles(tmp_ / "ablage");
    Folgsamer diener{quelle_.Ordner(), art};
    test::Rohserver server([&](test::Rohverbindung& v) { diener(v); });
    HttpsQuelle http(server.Adresse("/"));
    Zaehlend quelle(http);
    Aktualisiere(quelle);
    EXPECT_TRUE(quelle.ganz.contains(Adresse(1)));
  }
}

}  // namespace
}  // namespace velmar::aktualisierung
