// Pieces of a file from both kinds of source, and what is made of the answers a
// server may give to a request for pieces.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Quellen/Bereichsantwort.h"
#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"
#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Bereichsdiener.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/Rohserver.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using velmar::test::Nginx;
using velmar::test::Rohserver;
using velmar::test::Rohverbindung;
using velmar::test::Schreibe;
using velmar::test::TempOrdner;

using velmar::test::Bereichsdiener;
using velmar::test::Inhalt;

// What a receiver got, checked against the file: each byte once, in order.
struct Empfangen {
  explicit Empfangen(const std::string& d) : datei(d) {}
  // Held by reference, so the string must outlive this object; a temporary passed to the
  // constructor would leave it dangling.
  const std::string& datei;
  std::vector<std::string> stuecke;
  std::uint64_t zuletzt = 0;
  bool inOrdnung = true;

  // The returned function captures `this`, so the object must stay in place for as long as a
  // source or parser may still deliver to it.
  Bereichsempfang Empfang() {
    return [this](std::size_t bereich, std::uint64_t stelle, std::string_view daten) {
      // `zuletzt` is the end of the previous delivery. After "cde" at 2 it is 5: a next delivery
      // at 10 passes, since gaps between pieces are normal, while one at 4 would repeat a byte and
      // fails. Bytes missing inside a piece are not noticed here but by the comparison with
      // Soll().
      if (stelle < zuletzt || datei.compare(stelle, daten.size(), daten) != 0) inOrdnung = false;
      zuletzt = stelle + daten.size();
      // A piece may arrive in several deliveries, which are appended. A piece that was skipped
      // stays as an empty string and so differs from Soll().
      if (stuecke.size() <= bereich) stuecke.resize(bereich + 1);
      stuecke[bereich] += daten;
      return true;
    };
  }
  // The pieces as the file has them.
  static std::vector<std::string> Soll(const std::string& datei, const std::vector<Dateibereich>& bereiche) {
    std::vector<std::string> soll;
    for (const Dateibereich& b : bereiche) soll.push_back(datei.substr(b.Anfang, b.Laenge));
    return soll;
  }
};

TEST(Bereiche, UngeordneteOderLeereStueckeSindEinProgrammierfehler) {
  // In turn: descending order, an overlap (the first piece ends at 10, the second begins at 5), an
  // empty piece, and an end that does not fit into 64 bits, where UINT64_MAX + 2 would wrap to 1.
  for (const std::vector<Dateibereich>& falsch : std::vector<std::vector<Dateibereich>>{
           {{10, 5}, {0, 5}}, {{0, 10}, {5, 10}}, {{0, 0}}, {{UINT64_MAX, 2}}}) {
    try {
      IQuelle::PruefeBereiche(falsch);
      ADD_FAILURE() << falsch.front().Anfang;
    } catch (const Fehler& f) {
      EXPECT_EQ(f.Art(), Fehlerart::Argument);
    }
  }
  // Pieces may touch: the first ends at 5, exactly where the second begins.
  EXPECT_NO_THROW(IQuelle::PruefeBereiche({{0, 5}, {5, 5}, {100, 1}}));
}

// Bodies a server may send for the pieces [2,5) and [10,14) of Inhalt(32), as one
// part with a Content-Range or as multipart/byteranges with the boundary "G".
TEST(Bereichsantwort, WasEinServerSchickenMag) {
  const std::string datei = Inhalt(32);
  const std::vector<Dateibereich> bereiche{{2, 3}, {10, 4}};
  // Takes the half-open range [a, e), whereas Content-Range names the last byte itself: teil(2, 5)
  // announces "bytes 2-4/32" and carries three bytes. The leading line break belongs to the
  // delimiter, not to the part before it, so parts can simply be strung together.
  const auto teil = [&](std::uint64_t a, std::uint64_t e) {
    return "\r\n--G\r\nContent-Type: x\r\nContent-Range: bytes " + std::to_string(a) + "-" + std::to_string(e - 1) +
           "/32\r\n\r\n" + datei.substr(a, e - a);
  };
  struct Fall {
    const char* name;
    // Half-open as well: {2, 14} goes with the twelve bytes of substr(2, 12).
    std::optional<std::pair<std::uint64_t, std::uint64_t>> einTeil;  // else multipart
    std::string koerper;
    // Not the opposite of `unbrauchbar`: an answer that is well formed but ends after the first
    // piece is neither delivered nor unusable, as the last case shows.
    bool geliefert;
    bool unbrauchbar;
  };
  const Fall faelle[] = {
      {"wie verlangt", std::nullopt, teil(2, 5) + teil(10, 14) + "\r\n--G--\r\n", true, false},
      {"zusammengelegt", std::nullopt, teil(0, 20) + "\r\n--G--\r\n", true, false},
      {"ein Teil für beide", std::pair{2u, 14u}, datei.substr(2, 12), true, false},
      {"mehr als verlangt", std::pair{0u, 32u}, datei, true, false},
      {"Teile rückwärts", std::nullopt, teil(10, 14) + teil(2, 5), false, true},
      {"Teile überlappen", std::nullopt, teil(2, 12) + teil(10, 14), false, true},
      {"Loch vor dem Gewollten", std::nullopt, teil(3, 5) + teil(10, 14), false, true},
      {"Teil ohne Content-Range", std::nullopt, "\r\n--G\r\nContent-Type: x\r\n\r\nabc", false, true},
      {"Teil länger als sein Bereich", std::nullopt, teil(2, 5) + "zuviel\r\n--G--", false, true},
      {"fremde Grenze", std::nullopt, "\r\n--H\r\n", false, true},
      {"einzelner Teil zu lang", std::pair{2u, 5u}, datei.substr(2, 3) + "x", false, true},
      {"einzelner Teil beginnt zu spät", std::pair{3u, 14u}, datei.substr(3, 11), false, true},
      {"zwei Content-Range", std::nullopt,
       "\r\n--G\r\nContent-Range: bytes 2-4/32\r\nContent-Range: bytes 0-2/32\r\n\r\n", false, true},
      {"nur der erste", std::nullopt, teil(2, 5) + "\r\n--G--\r\n", false, false},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Empfangen e(datei);
    const Bereichsempfang empfang = e.Empfang();
    Bereichsantwort antwort(bereiche, empfang);
    // A refusal, whether at the start or at some byte, ends the feeding, so the checks below see
    // the state at that point.
    bool gut = fall.einTeil ? antwort.BeginneTeil(fall.einTeil->first, fall.einTeil->second)
                            : antwort.BeginneMehrteilig("G");
    // Byte by byte and at once must read alike.
    for (std::size_t i = 0; gut && i < fall.koerper.size(); ++i) gut = antwort.Nimm(fall.koerper.substr(i, 1));
    EXPECT_EQ(antwort.Fertig(), fall.geliefert);
    EXPECT_EQ(antwort.Unbrauchbar(), fall.unbrauchbar);
    // Holds for refused answers too: whatever was passed on before the refusal must be the file's
    // bytes at their right place. How much that was is left open, so the pieces are compared only
    // for delivered answers.
    EXPECT_TRUE(e.inOrdnung);
    if (fall.geliefert) {
      EXPECT_EQ(e.stuecke, Empfangen::Soll(datei, bereiche));
    }
  }
}

TEST(Bereichsantwort, GrenzeAusDemInhaltstyp) {
  // Type and parameter name are matched without regard to case, other parameters are skipped, and
  // quotes are removed from the value.
  EXPECT_EQ(Bereichsantwort::Grenze("multipart/byteranges; boundary=00000000001"), "00000000001");
  EXPECT_EQ(Bereichsantwort::Grenze("Multipart/ByteRanges;charset=x; BOUNDARY=\"a b\""), "a b");
  for (const char* art : {"multipart/byteranges", "multipart/mixed; boundary=x", "text/plain",
                          "multipart/byteranges; boundary=", "multipart/byteranges; boundary=\"\""})
    EXPECT_FALSE(Bereichsantwort::Grenze(art)) << art;
  // One character more than the 70 that MIME allows for a boundary.
  EXPECT_FALSE(Bereichsantwort::Grenze("multipart/byteranges; boundary=" + std::string(71, 'x')));
}

// The same pieces from nginx (one request for several, and a bound on how many
// per request) and from a folder.
TEST(Bereiche, AusBeidenQuellen) {
  TempOrdner ordner;
  const std::string datei = Inhalt(300000);
  Schreibe(ordner / "dateien/abc", datei);
  const Nginx server(ordner.Pfad());
  // Touching pieces, single bytes, a large piece, and one that ends exactly at the file's end:
  // 299990 + 10 = 300000.
  const std::vector<Dateibereich> bereiche{{0, 1}, {1, 99}, {5000, 70000}, {150000, 1}, {299990, 10}};

  struct Fall {
    const char* name;
    std::unique_ptr<IQuelle> quelle;
    // Requests the server should see for the five pieces: one with no tight bound, three at two
    // pieces each (2 + 2 + 1), none for the folder.
    std::size_t anfragen;
  };
  Fall faelle[3];
  faelle[0] = {"nginx, alle in einer Anfrage",
               std::make_unique<HttpsQuelle>(server.Https("/"), HttpsTransport{server.Zertifizierungsstelle()}), 1};
  faelle[1] = {"nginx, zwei je Anfrage",
               std::make_unique<HttpsQuelle>(server.Http("/"), HttpsTransport{.Zertifikate = {}, .BereicheJeAnfrage = 2}),
               3};
  faelle[2] = {"Ordner", std::make_unique<OrdnerQuelle>(ordner.Pfad()), 0};
  // The server counts across the cases, so the expected number is a running total: 1 for the first
  // case, 2 after its request past the end, then 2 + 3 = 5 for the second.
  std::size_t bisher = 0;
  for (Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Empfangen e(datei);
    EXPECT_EQ(fall.quelle->HoleBereicheAsync("dateien/abc", bereiche, e.Empfang(), {}), Bereichsausgang::Geliefert);
    EXPECT_TRUE(e.inOrdnung);
    EXPECT_EQ(e.stuecke, Empfangen::Soll(datei, bereiche));
    bisher += fall.anfragen;
    EXPECT_EQ(server.WarteAufAnfragen(bisher, "/dateien/abc"), bisher);
    // Nothing beyond the file's end is made up, and a missing file is no file.
    Empfangen danach(datei);
    // Ends at 300001, one byte past the end; the piece must not be delivered shortened.
    EXPECT_EQ(fall.quelle->HoleBereicheAsync("dateien/abc", {{299990, 11}}, danach.Empfang(), {}),
              Bereichsausgang::NichtUnterstuetzt);
    EXPECT_EQ(fall.quelle->HoleBereicheAsync("dateien/fehlt", {{0, 1}}, danach.Empfang(), {}),
              Bereichsausgang::Gescheitert);
    EXPECT_EQ(fall.quelle->HoleBereicheAsync("../dateien/abc", {{0, 1}}, danach.Empfang(), {}),
              Bereichsausgang::Gescheitert);
    // The request past the end reached the server under the same path and is counted before the
    // next case starts; the folder adds none.
    bisher = server.WarteAufAnfragen(bisher + (fall.anfragen ? 1 : 0), "/dateien/abc");
  }
}

TEST(Bereiche, ServerOhneBereicheOder416HeisstGanzLaden) {
  // One server ignores the wish for pieces, the other answers each with 416; both must lead to the
  // same outcome.
  for (const Bereichsdiener::Art art : {Bereichsdiener::Art::OhneBereiche, Bereichsdiener::Art::Immer416}) {
    Bereichsdiener diener(Inhalt(1000), art);
    Rohserver server([&](Rohverbindung& v) { diener(v); });
    HttpsQuelle quelle(server.Adresse("/"));
    Empfangen e(diener.datei);
    EXPECT_EQ(quelle.HoleBereicheAsync("datei", {{10, 10}, {500, 10}}, e.Empfang(), {}),
              Bereichsausgang::NichtUnterstuetzt);
    // Nothing of such an answer may reach the receiver, not even bytes that would match the file.
    EXPECT_TRUE(e.stuecke.empty());
  }
}

TEST(Bereiche, EinAbgerissenesStueckWirdNurUmDenRestErgaenzt) {
  Bereichsdiener diener(Inhalt(100000));
  diener.abreissenNach = 30000;
  Rohserver server([&](Rohverbindung& v) { diener(v); });
  // Only the pause before a further try is shortened, so that the test does not wait; the other
  // limits keep their defaults.
  HttpsQuelle quelle(server.Adresse("/"), std::nullopt, HttpsFristen{.Pause = 1ms});
  Empfangen e(diener.datei);
  const std::vector<Dateibereich> bereiche{{1000, 90000}};
  EXPECT_EQ(quelle.HoleBereicheAsync("datei", bereiche, e.Empfang(), {}), Bereichsausgang::Geliefert);
  // The second answer must start exactly where the first broke off: a repeated byte would lie
  // before `zuletzt`, and a missing one would show in the comparison below.
  EXPECT_TRUE(e.inOrdnung);
  EXPECT_EQ(e.stuecke, Empfangen::Soll(diener.datei, bereiche));
  const std::vector<std::string> anfragen = diener.Anfragen();
  // Stops the test here if there are fewer requests, since the next line reads the second one.
  ASSERT_EQ(anfragen.size(), 2u);
  // The piece covers [1000, 91000). After 30000 bytes the rest begins at 1000 + 30000 = 31000, and
  // its last byte is 90999 because Range includes the end.
  EXPECT_NE(anfragen[1].find("Range: bytes=31000-90999\r\n"), std::string::npos) << anfragen[1];
}

}  // namespace
}  // namespace velmar::aktualisierung
