/*
 * Checks the rules for how a source is laid out, first one by one and then together. The single
 * rules build the address of an order file, read the version from ziel.json, read an order, and
 * judge whether an address is relative and stays inside the source. FrageZiel chains them over a
 * fetch function: it asks for ziel.json, forms the second address from the version and the
 * platform identifier, and reads the order found there. A table stands in for the real source, so
 * each test fixes the answers and can see which addresses were requested.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Quellen/Quellaufbau.h"
#include "Plattform/Fehler.h"

namespace velmar::aktualisierung {
namespace {

// The same 64 digits as ShaKlein, but in mixed case. Orders are written with this one and expected
// with the other, which shows that reading an order lowers the hash.
const std::string ShaGross = "ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789";
const std::string ShaKlein = "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789";

// `rest` holds further members without a leading comma; an empty one must add no comma either, or
// the JSON would be invalid. Auftrag("") is thus the smallest valid order.
std::string Auftrag(const std::string& rest) {
  return R"({"datei": "paket.zip", "sha256": ")" + ShaGross + "\"" + (rest.empty() ? "" : ", " + rest) + "}";
}

TEST(Quellaufbau, Angaben) {
  EXPECT_EQ(Quellaufbau::Angaben("1.2.3.4", "win-arm64"), "fassungen/1.2.3.4/win-arm64.json");
}

TEST(Quellaufbau, LiesZiel) {
  EXPECT_EQ(Quellaufbau::LiesZiel(R"({"fassung": "1.2.3.4", "anderes": [1]})"), "1.2.3.4");
  // Of a repeated key the last value wins.
  EXPECT_EQ(Quellaufbau::LiesZiel(R"({"fassung": "0.0.0.1", "fassung": "2.0.0.0"})"), "2.0.0.0");
  // Valid JSON with a proper version; only the 100 nested arrays make it unacceptable.
  const std::string tief = R"({"x": )" + std::string(100, '[') + std::string(100, ']') + R"(, "fassung": "1.2.3.4"})";
  // Near misses: the key is case-sensitive, the version needs four parts and no trailing space,
  // and trailing commas, comments and the invalid UTF-8 byte 0xff spoil the whole text.
  for (const std::string& text :
       {std::string(), std::string(" "), std::string("null"), std::string("[]"), std::string(R"("1.2.3.4")"),
        std::string(R"({"fassung": "1.2.3"})"), std::string(R"({"Fassung": "1.2.3.4"})"),
        std::string(R"({"fassung": 1.2})"), std::string(R"({"fassung": null})"), std::string(R"({"fassung": ["1.2.3.4"]})"),
        std::string(R"({"fassung": "1.2.3.4 "})"), std::string(R"({"fassung": "1.2.3.4"},)"),
        std::string(R"({"fassung": "1.2.3.4" /* x */})"), std::string("{\"fassung\": \"1.2.3.4\xff\"}"), tief})
    EXPECT_EQ(Quellaufbau::LiesZiel(text), std::nullopt) << text;
}

TEST(Quellaufbau, LiesAuftrag) {
  // The file name comes back as an address below the version's folder, and a missing signature as
  // empty text.
  const FassungsAuftrag erwartet{"1.2.3.4", ShaKlein, "", "fassungen/1.2.3.4/paket.zip", false};
  EXPECT_EQ(Quellaufbau::LiesAuftrag("1.2.3.4", Auftrag("")), erwartet);

  // An explicit null counts as a missing optional member. "Datei" is merely an unknown key, so its
  // "x/y" neither replaces the file name nor spoils the order.
  const std::vector<std::pair<std::string, FassungsAuftrag>> gut = {
      {Auftrag(R"("einzeldateien": null, "signatur": null)"), erwartet},
      {Auftrag(R"("einzeldateien": true, "Datei": "x/y", "unbekannt": {})"),
       {"1.2.3.4", ShaKlein, "", "fassungen/1.2.3.4/paket.zip", true}},
      {Auftrag(R"("signatur": "c2lnbmF0dXI=", "einzeldateien": false)"),
       {"1.2.3.4", ShaKlein, "c2lnbmF0dXI=", "fassungen/1.2.3.4/paket.zip", false}},
      {R"({"datei": "Paket 2.zip", "sha256": ")" + ShaKlein + R"("})",
       {"1.2.3.4", ShaKlein, "", "fassungen/1.2.3.4/Paket 2.zip", false}},
  };
  for (const auto& [text, auftrag] : gut) EXPECT_EQ(Quellaufbau::LiesAuftrag("1.2.3.4", text), auftrag) << text;

  const std::string Sha = "\"sha256\": \"" + ShaKlein + "\"";
  // The file name must be a single plain name: no separators, no "..", no colon, no final dot. The
  // hash rows have 63 and 65 digits, then 64 characters starting with "g" or a space. Optional
  // members of the wrong type reject the order instead of being converted or ignored.
  const std::vector<std::string> schlecht = {
      "", "null", "[]", Auftrag("") + ",", "{" + Sha + "}",
      R"({"datei": null, )" + Sha + "}",
      R"({"Datei": "paket.zip", )" + Sha + "}",
      R"({"datei": 5, )" + Sha + "}",
      R"({"datei": "sub/paket.zip", )" + Sha + "}",
      R"({"datei": "..", )" + Sha + "}",
      R"({"datei": "", )" + Sha + "}",
      R"({"datei": "a\\b", )" + Sha + "}",
      R"({"datei": "https:x", )" + Sha + "}",
      R"({"datei": "paket.", )" + Sha + "}",
      R"({"datei": "paket.zip"})",
      R"({"datei": "paket.zip", "SHA256": ")" + ShaKlein + "\"}",
      R"({"datei": "paket.zip", "sha256": ")" + ShaKlein.substr(1) + "\"}",
      R"({"datei": "paket.zip", "sha256": ")" + ShaKlein + "a\"}",
      R"({"datei": "paket.zip", "sha256": "g)" + ShaKlein.substr(1) + "\"}",
      R"({"datei": "paket.zip", "sha256": " )" + ShaKlein.substr(1) + "\"}",
      Auftrag(R"("einzeldateien": "true")"),
      Auftrag(R"("einzeldateien": 1)"),
      Auftrag(R"("signatur": 5)"),
      Auftrag(R"("signatur": ["x"])"),
  };
  for (const std::string& text : schlecht) EXPECT_EQ(Quellaufbau::LiesAuftrag("1.2.3.4", text), std::nullopt) << text;

  // The whole address must stay within the path limit: "fassungen/1.2.3.4/" plus 222
  // characters is exactly 240; one more gives no order instead of a download bound to fail.
  const auto mitName = [&](std::size_t laenge) {
    return R"({"datei": ")" + std::string(laenge, 'p') + R"(", )" + Sha + "}";
  };
  const auto langerAuftrag = Quellaufbau::LiesAuftrag("1.2.3.4", mitName(222));
  ASSERT_TRUE(langerAuftrag);
  // Both rules must agree: an address taken from an accepted order has to pass the relative check
  // too.
  EXPECT_TRUE(Quellaufbau::Relativ(langerAuftrag->Url));
  EXPECT_EQ(Quellaufbau::LiesAuftrag("1.2.3.4", mitName(223)), std::nullopt);
}

TEST(Quellaufbau, Relativ) {
  for (const char* gut : {"ziel.json", "fassungen/1.2.3.4/paket.zip", "dateien/abc", ".well-known/x"})
    EXPECT_TRUE(Quellaufbau::Relativ(gut)) << gut;
  // Besides schemes, absolute paths and climbing, an empty segment as in "a//b" is refused. A
  // leading dot as in ".well-known/x" is fine, since only ".." climbs.
  for (const char* schlecht : {"https://anders.example/x", "file:///etc/passwd", "//host/x", "/etc/passwd", "../x",
                               "a/../../x", "a\\b", "C:/x", "", "a//b"})
    EXPECT_FALSE(Quellaufbau::Relativ(schlecht)) << schlecht;
}

// A source kind reduced to its fetch function: answers from a table and records
// what it was asked for.
struct Tabellenquelle {
  std::map<std::string, Abruf> antworten;
  std::vector<std::string> gefragt;

  // The returned function holds a pointer to this object, so the table must outlive it and stay
  // where it is. Every request is recorded, also those without an entry, which are answered as
  // "not found" by a source that was reached.
  Quellaufbau::Holer Holer() {
    return [this](const std::string& relativ) {
      gefragt.push_back(relativ);
      auto gefunden = antworten.find(relativ);
      return gefunden == antworten.end() ? Abruf::Fehlt(true) : gefunden->second;
    };
  }
};

TEST(Quellaufbau, FrageZielLiestZielUndAngaben) {
  Tabellenquelle quelle;
  // Both texts begin with a UTF-8 byte order mark, which must not keep them from being read.
  quelle.antworten = {{"ziel.json", Abruf::Gefunden("\xEF\xBB\xBF{\"fassung\": \"1.2.3.4\"}")},
                      {"fassungen/1.2.3.4/win-arm64.json", Abruf::Gefunden("\xEF\xBB\xBF" + Auftrag(""))}};
  const Zielantwort antwort = Quellaufbau::FrageZiel("win-arm64", quelle.Holer());
  EXPECT_TRUE(antwort.Erreicht);
  ASSERT_TRUE(antwort.Auftrag);
  EXPECT_EQ(antwort.Auftrag->Url, "fassungen/1.2.3.4/paket.zip");
  EXPECT_EQ(quelle.gefragt, (std::vector<std::string>{"ziel.json", "fassungen/1.2.3.4/win-arm64.json"}));
}

TEST(Quellaufbau, FrageZielOhneAuftrag) {
  const Abruf ziel = Abruf::Gefunden(R"({"fassung": "1.2.3.4"})");
  const std::string angaben = "fassungen/1.2.3.4/linux-x64.json";
  // The flag is the expected Erreicht. Fehlt(false) on ziel.json means unreached, but on the order
  // file it does not, because ziel.json has already been read by then. Unerreichbar on the order
  // file still turns the whole answer into unreached.
  const std::vector<std::pair<std::map<std::string, Abruf>, bool>> faelle = {
      {{{"ziel.json", Abruf::Unerreichbar()}}, false},
      {{{"ziel.json", Abruf::Fehlt(false)}}, false},  // a folder that is not there
      {{{"ziel.json", Abruf::Fehlt(true)}}, true},    // a server that says "not found"
      {{{"ziel.json", Abruf::Gefunden(R"({"fassung": "1.2.3"})")}}, true},
      {{{"ziel.json", Abruf::Gefunden("kaputt")}}, true},
      {{{"ziel.json", ziel}}, true},  // no order file for this identifier
      {{{"ziel.json", ziel}, {angaben, Abruf::Fehlt(false)}}, true},
      {{{"ziel.json", ziel}, {angaben, Abruf::Unerreichbar()}}, false},
      {{{"ziel.json", ziel}, {angaben, Abruf::Gefunden(Auftrag(R"("einzeldateien": "true")"))}}, true},
  };
  for (const auto& [antworten, erreicht] : faelle) {
    Tabellenquelle quelle;
    quelle.antworten = antworten;
    EXPECT_EQ(Quellaufbau::FrageZiel("linux-x64", quelle.Holer()), (Zielantwort{std::nullopt, erreicht}))
        << quelle.gefragt.back();
  }
}

TEST(Quellaufbau, FrageZielFehlerDesHolers) {
  // Input/output and access errors mean an unreached source; cancellation passes on.
  for (Fehlerart art : {Fehlerart::EinAusgabe, Fehlerart::Zugriff}) {
    // The return type is spelled out because a lambda that only throws would be deduced as void
    // and not fit a fetch function.
    const auto wirft = [art](const std::string&) -> Abruf { throw Fehler(art, "weg"); };
    EXPECT_EQ(Quellaufbau::FrageZiel("win-x64", wirft), (Zielantwort{std::nullopt, false}));
  }
  const auto abbruch = [](const std::string&) -> Abruf { WirfAbbruch(); };
  try {
    Quellaufbau::FrageZiel("win-x64", abbruch);
    FAIL() << "cancellation swallowed";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Abbruch);
  }
}

}  // namespace
}  // namespace velmar::aktualisierung
