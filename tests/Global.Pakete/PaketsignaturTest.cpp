/*
 * Builds signed packages as real ZIP files, alters or damages them, and compares the verdict,
 * reason and details that Paketsignatur::Pruefe returns. A package starts in Signiert, which makes
 * a table of the payload and signs its bytes; a test then changes the struct, and the fixture
 * writes it as an archive and checks it against a trust set holding only the test root. Changes
 * come after signing, so a test that alters the table and still wants to get past the signature
 * must sign again. One test PKI is shared by all tests; the revocation tests issue further
 * certificates below its root and serve the lists over HTTP.
 */
#include "Global.Pakete/Paketsignatur.h"

#include <gtest/gtest.h>


#include <boost/json.hpp>

#include <functional>
#include <memory>

#include "Entwicklungswurzel.h"
#include "Global.Pakete/Paketpruefungen.h"
#include "Global.Zertifikate/Sperrlistenbauer.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Entwicklungswurzel.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Zip.h"
#include "Testhilfe/Paketbau.h"

namespace velmar::pakete {
namespace {

namespace bj = boost::json;
using namespace zertifikate;
using test::Zipeintrag;

// Dereferences the parse result unchecked, so pass only well-formed ISO times such as
// "2020-06-01T12:00:00Z".
Zeitpunkt Am(const char* iso) { return *Zeitpunkt::AusIso(iso); }

// The first ten characters of the ISO form are the date, so "2020-06-01T12:00:00Z" would give
// "2020-06-01". It is the UTC date, which the message about an expired certificate quotes.
std::string Heute() { return Zeitpunkt::JetztUtc().ZuIso().substr(0, 10); }

// One key for every certificate: key generation is what costs.
struct Pki {
  // The members are initialised in the order they are declared, and each initialiser uses earlier
  // ones: the key goes into all of them, the root issues the intermediate, and the intermediate
  // issues the signer and the time-stamping authority. Reordering them would read members that do
  // not exist yet.
  Schluessel schluessel = Zertifikatsbauer::NeuerRsaSchluessel();
  Ausweis wurzel = Zertifikatsbauer::Wurzel("Test-Root")
                       .MitSchluessel(schluessel)
                       .Gueltig(Am("2000-01-01T00:00:00Z"), Am("2099-01-01T00:00:00Z"))
                       .Baue();
  Ausweis zwischen = Stelle(Zertifikatsbauer::Zwischenstelle("Test-CA")).Baue(wurzel);
  Ausweis signierer = Signierer().Baue(zwischen);
  Ausweis zeitstempelstelle = Stelle(Zertifikatsbauer::Zeitstempelstelle("Test-TSA")).Baue(zwischen);

  // Gives any builder the shared key and a validity from 2000 to 2099, wide enough for today's
  // checks and for the stamps of 2020. The caller still chooses the issuer by calling Baue.
  Zertifikatsbauer Stelle(Zertifikatsbauer bauer) const {
    return bauer.MitSchluessel(schluessel).Gueltig(Am("2000-01-01T00:00:00Z"), Am("2099-01-01T00:00:00Z"));
  }
  // Returns the unfinished builder rather than a certificate, so that a test can drop an
  // extension, replace the key or narrow the validity before it calls Baue. The start in 2019 lies
  // before the stamped times of 2020 used below.
  Zertifikatsbauer Signierer() const {
    return Zertifikatsbauer::Codesignatur("Velmar GmbH")
        .MitSchluessel(schluessel)
        .Gueltig(Am("2019-01-01T00:00:00Z"), Am("2099-01-01T00:00:00Z"));
  }
};

// Built on the first call and kept for the rest of the process, so the key generation is paid for
// once. It is const because all tests share it; a test that needs another certificate issues one
// from it instead of changing it.
const Pki& Gemeinsam() {
  static const Pki pki;
  return pki;
}

// A package as it is laid into the archive: the payload first, then the two
// reserved members (each only when present).
struct Paket {
  // In archive order. Tests address the members by index and may reorder them to show that the
  // verdict does not follow the order in the archive.
  std::vector<Zipeintrag> nutzlast;
  // Without a value the member is left out of the archive altogether, which is not the same as an
  // empty member.
  std::optional<std::string> inhalt;
  std::optional<std::string> signatur;
};

// Describes the payload as it is at the time of the call. Folder entries, whose names end in '/',
// get no row: {"leer/", ""} is laid into the archive but does not appear in the table.
std::string Tabelle(const std::vector<Zipeintrag>& nutzlast) {
  std::vector<Paketeintrag> eintraege;
  for (const auto& z : nutzlast) {
    if (!z.name.ends_with('/')) eintraege.push_back(paketbau::Eintrag(z.name, z.inhalt));
  }
  return paketbau::Inhaltsverzeichnis(eintraege);
}

// Signs exactly the bytes of `tabelle`, not its JSON meaning. `weitere` holds the certificates
// beside the signer's own, and the token, when given, is passed on as raw bytes.
std::string SignaturFuer(std::string_view tabelle, const Ausweis& signierer, std::vector<Zertifikat> weitere,
                         std::optional<std::string> token = std::nullopt) {
  // The signer goes to the front because the check takes the first certificate as the signer's;
  // the case with the two swapped below is refused for its usage.
  weitere.insert(weitere.begin(), signierer.zertifikat);
  return paketbau::Signaturdatei(weitere, paketbau::Signiere(signierer.schluessel, tabelle), token);
}

// A package of `nutzlast`, its table signed by the test PKI's signer.
Paket Signiert(std::vector<Zipeintrag> nutzlast = {{"a.txt", "alpha"}, {"ordner/b.bin", std::string(5000, 'b')}}) {
  // The cases below rely on the default payload: index 0 is "a.txt" with "alpha", index 1 is
  // "ordner/b.bin" with 5000 times 'b'. Changing names, order or sizes here breaks their expected
  // messages.
  const Pki& pki = Gemeinsam();
  Paket paket{std::move(nutzlast), {}, {}};
  // Taken from the payload already moved into the package. Later changes to `nutzlast` leave the
  // table and the signature as they were, which is how the tests produce altered, missing and
  // extra members.
  paket.inhalt = Tabelle(paket.nutzlast);
  paket.signatur = SignaturFuer(*paket.inhalt, pki.signierer, {pki.zwischen.zertifikat});
  return paket;
}

// Changes the JSON of a signature file in place.
void AendereJson(std::optional<std::string>& text, const std::function<void(bj::object&)>& aenderung) {
  // Needs a text that is present and holds a JSON object; anything else fails here instead of in
  // the check. Writing the JSON anew may change its layout, which does no harm to a signature
  // file, because the signature covers the table and not this file.
  bj::value wert = bj::parse(*text);
  aenderung(wert.as_object());
  text = bj::serialize(wert);
}

class PaketsignaturTest : public ::testing::Test {
 protected:
  // Writes the package to a new file on each call, since the counter goes into the name: p1.paket,
  // p2.paket and so on. A test can therefore hold several packages at once. The reserved members
  // follow the payload, and an absent one is simply not written.
  std::filesystem::path Lege(const Paket& paket) {
    std::vector<Zipeintrag> eintraege = paket.nutzlast;
    if (paket.inhalt) eintraege.push_back({"inhalt.json", *paket.inhalt});
    if (paket.signatur) eintraege.push_back({"signatur.json", *paket.signatur});
    auto datei = ordner_ / ("p" + std::to_string(++nummer_) + ".paket");
    test::BaueZip(datei, eintraege);
    return datei;
  }
  Pruefergebnis Pruefe(const Paket& paket) { return Paketsignatur::Pruefe(Lege(paket), vertrauen_); }

  test::TempOrdner ordner_;
  int nummer_ = 0;
  // Trusts the test root alone. The intermediate has to come from the signature file or the token,
  // so leaving it out there breaks the chain.
  Vertrauen vertrauen_{{Gemeinsam().wurzel.zertifikat}};
};

TEST_F(PaketsignaturTest, VertrauenswuerdigesPaket) {
  const Pki& pki = Gemeinsam();
  // The payload is out of order and has a folder entry on purpose: the verdict must list "a.txt"
  // before "z.txt" and must not mention "leer/".
  Pruefergebnis ergebnis = Pruefe(Signiert({{"z.txt", "zet"}, {"a.txt", "alpha"}, {"leer/", ""}}));
  // No certificate names a revocation list: trusted, with the notice.
  EXPECT_EQ(ergebnis.Stufe, Pruefstufe::SperreNichtPruefbar);
  EXPECT_TRUE(ergebnis.Vertrauenswuerdig());
  EXPECT_EQ(ergebnis.Grund, "Die Sperre der Zertifikate liess sich nicht prüfen.");
  EXPECT_EQ(ergebnis.Herausgeber, "velmar-gmbh");
  // The fingerprint is that of the signer's own certificate, not of the intermediate or the root.
  EXPECT_EQ(ergebnis.Fingerabdruck, Zertifikatsbauer::Fingerabdruck(pki.signierer.zertifikat));
  EXPECT_EQ(ergebnis.Signiert, std::nullopt);
  EXPECT_EQ(ergebnis.Eintraege, (std::vector<Paketeintrag>{paketbau::Eintrag("a.txt", "alpha"),
                                                            paketbau::Eintrag("z.txt", "zet")}));
  // Only the reserved members and nothing else.
  EXPECT_EQ(Pruefe(Signiert({})).Stufe, Pruefstufe::SperreNichtPruefbar);
}

// Every hostile variant of a good package with the verdict it must get ("" for
// a trusted one).
TEST_F(PaketsignaturTest, FeindlicheSignaturdateienUndPakete) {
  const Pki& pki = Gemeinsam();
  const Zertifikat& zwischen = pki.zwischen.zertifikat;
  const std::string unlesbar = "Die Signatur ist unlesbar.";
  const std::string unvollstaendig = "Der Signatur fehlen Zertifikate oder Signaturwert.";
  const std::string passtNicht = "Die Signatur passt nicht zum Inhaltsverzeichnis.";
  const std::string keineCodesignatur = "Das Zertifikat ist nicht für Codesignatur bestimmt.";
  const std::string unvertraut = "Die Kette des Herausgebers endet nicht bei einer vertrauten Wurzel.";
  // Signs the current table again. A case that changes `inhalt` calls it so that the signature
  // holds and the refusal comes from the property under test, not from a broken signature.
  auto neuSigniert = [](Paket& p, const Ausweis& signierer, std::vector<Zertifikat> weitere) {
    p.signatur = SignaturFuer(*p.inhalt, signierer, std::move(weitere));
  };
  // `anzahl` counts the signer too: 10 means the signer and nine copies of the intermediate, the
  // largest number accepted, and 11 is one too many. The count is captured by copy because the
  // parameter is gone when the case runs.
  auto zertifikate = [&](std::size_t anzahl) {
    return [&, anzahl](Paket& p) {
      neuSigniert(p, pki.signierer, std::vector<Zertifikat>(anzahl - 1, zwischen));
    };
  };
  // Sets a field of the signature file, adding it when it is not there. Name and value are copied
  // into the returned function, since it runs long after this call has ended.
  auto feld = [](std::string name, bj::value wert) {
    return [name, wert](Paket& p) { AendereJson(p.signatur, [&](bj::object& o) { o[name] = wert; }); };
  };
  auto ohneFeld = [](std::string name) {
    return [name](Paket& p) { AendereJson(p.signatur, [&](bj::object& o) { o.erase(name); }); };
  };
  // Rewrites the Base64 text of the first certificate, the signer's, and leaves the rest of the
  // signature file as it is.
  auto ersterZertifikatstext = [](std::function<std::string(std::string)> aenderung) {
    return [aenderung](Paket& p) {
      AendereJson(p.signatur, [&](bj::object& o) {
        bj::value& erstes = o["zertifikate"].as_array()[0];
        erstes = bj::string(aenderung(std::string(erstes.as_string())));
      });
    };
  };
  // Issues the signer while the list of cases is being built and keeps a copy in the case. The
  // intermediate is the genuine one and the table is signed with the matching key, so only the
  // altered property of the signer can cause the refusal.
  auto mitSignierer = [&](Zertifikatsbauer bauer) {
    Ausweis signierer = bauer.Baue(pki.zwischen);
    return [&, signierer](Paket& p) { neuSigniert(p, signierer, {zwischen}); };
  };
  // The foreign branch uses the same key as the test PKI, and its intermediate even bears the same
  // name, "Test-CA". Only the root above it differs, so the check has to reject it by the trusted
  // root and not by a name or key that happens to look right.
  auto fremdeWurzel = Zertifikatsbauer::Wurzel("Fremd").MitSchluessel(pki.schluessel).Baue();
  auto fremdeStelle = pki.Stelle(Zertifikatsbauer::Zwischenstelle("Test-CA")).Baue(fremdeWurzel);
  auto fremdSigniert = pki.Signierer().Baue(fremdeStelle);
  // The second call of Gueltig replaces the range set by Signierer(), so the certificate ended at
  // the start of 2021.
  auto abgelaufen = pki.Signierer().Gueltig(Am("2020-01-01T00:00:00Z"), Am("2021-01-01T00:00:00Z")).Baue(pki.zwischen);

  // `aenderung` turns a freshly signed package into the case. `meldung` is compared as a whole, so
  // a changed wording in the check must be changed here as well.
  struct Fall {
    const char* name;
    std::function<void(Paket&)> aenderung;
    std::string meldung;
  };
  // clang-format off
  const std::vector<Fall> faelle = {
      // The reserved members.
      {"ohne signatur.json", [](Paket& p) { p.signatur.reset(); }, "Das Paket ist nicht signiert."},
      {"ohne inhalt.json", [](Paket& p) { p.inhalt.reset(); }, "Dem Paket fehlt das Inhaltsverzeichnis."},
      {"signatur.json über 1 MiB", [](Paket& p) { p.signatur->append(1'048'577 - p.signatur->size(), ' '); },
       "Inhaltsverzeichnis oder Signatur sind zu gross."},
      {"signatur.json genau 1 MiB", [](Paket& p) { p.signatur->append(1'048'576 - p.signatur->size(), ' '); }, ""},
      {"inhalt.json über 1 MiB", [&](Paket& p) {
         // Trailing blanks are legal JSON, so the padding changes nothing but the size: 1 MiB is
         // 1'048'576 bytes, and this is one more. Signing again makes sure that the size is the
         // only thing to refuse.
         p.inhalt->append(1'048'577 - p.inhalt->size(), ' ');
         neuSigniert(p, pki.signierer, {zwischen});
       }, "Inhaltsverzeichnis oder Signatur sind zu gross."},
      // The signature file's form.
      {"kein JSON", [](Paket& p) { p.signatur = "{\"format\": 1,"; }, unlesbar},
      {"zu tief geschachtelt", feld("x", bj::parse("[[[[[[[[1]]]]]]]]")), unlesbar},
      {"Format 2", feld("format", 2), "Unbekanntes Format der Signatur."},
      {"Format 1.0", feld("format", 1.0), "Unbekanntes Format der Signatur."},
      {"Format als Text", feld("format", "1"), "Unbekanntes Format der Signatur."},
      {"Wurzel ist eine Liste", [](Paket& p) { p.signatur = "[1]"; }, "Unbekanntes Format der Signatur."},
      {"ohne Zertifikate", feld("zertifikate", bj::array{}), unvollstaendig},
      {"ohne Signaturwert", ohneFeld("signatur"), unvollstaendig},
      {"Signaturwert als Zahl", feld("signatur", 7), unvollstaendig},
      {"zehn Zertifikate", zertifikate(10), ""},
      {"elf Zertifikate", zertifikate(11), unvollstaendig},
      {"Zertifikat als Zahl", [](Paket& p) {
         AendereJson(p.signatur, [](bj::object& o) { o["zertifikate"].as_array().push_back(5); });
       }, unlesbar},
      {"kein Zertifikat", ersterZertifikatstext([](std::string) { return Base64::Schreibe("kein DER"); }), unlesbar},
      {"Zertifikat mit angehängtem Byte", ersterZertifikatstext([](std::string t) {
         // The certificate itself is intact; the byte behind its DER must be enough to refuse it,
         // so the decoder has to use up the whole text.
         return Base64::Schreibe(*Base64::Lies(t) + "x");
       }), unlesbar},
      // Base64 as the signature files' decoder reads it.
      {"Zertifikat in Zeilen mit Leerraum", ersterZertifikatstext([](std::string t) {
         // A leading blank, lines of 64 characters and CR, LF and tab after each: the decoder must
         // skip all of it and arrive at the same certificate.
         std::string umbrochen = " ";
         for (std::size_t i = 0; i < t.size(); i += 64) umbrochen += t.substr(i, 64) + "\r\n\t";
         return umbrochen;
       }), ""},
      {"Zertifikat ohne Füllzeichen", ersterZertifikatstext([](std::string t) {
         // A DER certificate's length is rarely a multiple of three; make sure the text is padded.
         std::string der = *Base64::Lies(t);
         if (der.size() % 3 == 0) der += '\0';
         std::string text = Base64::Schreibe(der);
         return text.substr(0, text.find('='));
       }), unlesbar},
      {"Signaturwert im URL-Alphabet", [](Paket& p) {
         AendereJson(p.signatur, [](bj::object& o) {
           std::string text(o["signatur"].as_string());
           // '+' and '/' become '-' and '_'. A signature value that happens to contain neither
           // would stay valid, so the next line then forces a '-' into it.
           for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
           if (text.find_first_of("-_") == std::string::npos) text[0] = '-';
           o["signatur"] = text;
         });
       }, unlesbar},
      {"leerer Signaturwert", feld("signatur", ""), passtNicht},
      {"Zeitstempel null", feld("zeitstempel", nullptr), ""},
      {"Zeitstempel als Zahl", feld("zeitstempel", 3), ""},
      {"Zeitstempel leer", feld("zeitstempel", ""), "Zeitstempel: Das Zeitstempel-Token fehlt oder ist zu gross."},
      {"Zeitstempel kein Base64", feld("zeitstempel", "#"), unlesbar},
      {"Zeitstempel kein Token", feld("zeitstempel", bj::string(Base64::Schreibe("kein Token"))),
       "Zeitstempel: Das Zeitstempel-Token ist unlesbar."},
      // The signature and the signer.
      {"Tabelle nach dem Signieren neu eingerückt", [](Paket& p) {
         // The JSON value is the same, but the bytes are not. The signature is over bytes, so even
         // a harmless new layout must be refused.
         p.inhalt = bj::serialize(bj::parse(*p.inhalt)) + "\n";
       }, passtNicht},
      {"Tabelle mit anderem Schlüssel signiert", [&](Paket& p) {
         // The certificate is the genuine signer's but the key is a fresh one, so the public key
         // in the certificate does not match the signature.
         Ausweis anderer{pki.signierer.zertifikat, Zertifikatsbauer::NeuerRsaSchluessel()};
         neuSigniert(p, anderer, {zwischen});
       }, passtNicht},
      {"Signierer mit EC-Schlüssel", mitSignierer(pki.Signierer().MitSchluessel(Zertifikatsbauer::NeuerEcSchluessel())),
       passtNicht},
      {"Signierer ohne erweiterte Verwendung", mitSignierer(pki.Signierer().Ohne("extendedKeyUsage")),
       keineCodesignatur},
      {"Signierer nur für jede Verwendung", mitSignierer(pki.Signierer().ErweiterteVerwendung({JedeVerwendung})),
       keineCodesignatur},
      {"Signierer für Zeitstempel", mitSignierer(pki.Signierer().ErweiterteVerwendung({Zeitstempelung})),
       keineCodesignatur},
      // The chain.
      {"Kette zu einer fremden Wurzel", [&](Paket& p) {
         // The file brings its own foreign root along. The chain is complete that way, but a root
         // delivered with the package must not become trusted by it.
         neuSigniert(p, fremdSigniert, {fremdeStelle.zertifikat, fremdeWurzel.zertifikat});
       }, unvertraut},
      {"Zwischenstelle fehlt", [&](Paket& p) { neuSigniert(p, pki.signierer, {}); }, unvertraut},
      {"Zwischenstelle vor dem Signierer", [&](Paket& p) {
         // Swapped without signing again: the intermediate now stands in the signer's place. It
         // has the same key, so the signature still holds, and the check gets as far as the usage,
         // which the intermediate lacks.
         AendereJson(p.signatur, [](bj::object& o) {
           auto& liste = o["zertifikate"].as_array();
           std::swap(liste[0], liste[1]);
         });
       }, keineCodesignatur},
      {"abgelaufen ohne Zeitstempel", [&](Paket& p) { neuSigniert(p, abgelaufen, {zwischen}); },
       "Die Kette des Herausgebers: ein Zertifikat war am " + Heute() + " nicht gültig."},
      // The payload against the table.
      {"Tabelle kein JSON", [&](Paket& p) { p.inhalt = "[1"; neuSigniert(p, pki.signierer, {zwischen}); },
       "Das Inhaltsverzeichnis ist kein gültiges JSON."},
      {"Mitglied zusätzlich, ein anderes fehlt", [&](Paket& p) {
         // Two defects at once, "neu.txt" too many and "a.txt" missing. The expected message fixes
         // their order: an extra member is reported before a missing one.
         p.nutzlast.push_back({"neu.txt", "neu"});
         p.nutzlast.erase(p.nutzlast.begin());
       }, "„neu.txt“ steht nicht im Inhaltsverzeichnis."},
      {"ein Byte verändert", [](Paket& p) { p.nutzlast[1].inhalt[4321] = 'c'; }, "„ordner/b.bin“ wurde verändert."},
      {"um ein Byte verlängert", [](Paket& p) { p.nutzlast[0].inhalt += '!'; }, "„a.txt“ wurde verändert."},
      {"zwei verändert: das erste der Sortierung zählt", [](Paket& p) {
         // Both members are altered and then swapped, so "ordner/b.bin" comes first in the
         // archive. The message must still name "a.txt", which shows that the sorted order
         // decides.
         p.nutzlast[0].inhalt = "x";
         p.nutzlast[1].inhalt = "y";
         std::swap(p.nutzlast[0], p.nutzlast[1]);
       }, "„a.txt“ wurde verändert."},
      {"zwei fehlen: das erste der Tabelle zählt", [](Paket& p) { p.nutzlast.clear(); }, "„a.txt“ fehlt im Paket."},
      {"Pfad in anderer Schreibweise", [](Paket& p) { p.nutzlast[0].name = "A.txt"; },
       "„A.txt“ steht nicht im Inhaltsverzeichnis."},
      {"Tabelle nennt einen Pfad doppelt", [&](Paket& p) {
         // The table lists "a.txt" twice and the payload is cut down to that one member, so
         // nothing is missing or extra. Signed again, the package can only fail for the repeated
         // path.
         p.inhalt = paketbau::Inhaltsverzeichnis({paketbau::Eintrag("a.txt", "alpha"), paketbau::Eintrag("a.txt", "alpha")});
         p.nutzlast.pop_back();
         neuSigniert(p, pki.signierer, {zwischen});
       }, "Das Inhaltsverzeichnis nennt einen Pfad doppelt."},
      {"Mitglieder doppelt in anderer Schreibweise", [](Paket& p) { p.nutzlast.push_back({"A.TXT", "alpha"}); },
       "„A.TXT“ steht doppelt im Paket."},
      {"Mitglied führt aus dem Paket", [](Paket& p) { p.nutzlast.push_back({"x/../a.txt", ""}); },
       "„x/../a.txt“: Der Pfad führt aus dem Paket."},
      // Refused on every system alike, before the signature is looked at.
      {"Mitglied mit einem Namen, den Windows nicht hält", [](Paket& p) { p.nutzlast.push_back({"con .txt", ""}); },
       "„con .txt“: „con .txt“ ist unter Windows kein gültiger Name."},
  };
  // clang-format on
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    // Each case starts from a new package, so no alteration carries over to the next one.
    Paket paket = Signiert();
    fall.aenderung(paket);
    Pruefergebnis ergebnis = Pruefe(paket);
    if (fall.meldung.empty()) {
      EXPECT_TRUE(ergebnis.Vertrauenswuerdig()) << ergebnis.Grund.value_or("");
      continue;
    }
    EXPECT_EQ(ergebnis.Grund, fall.meldung);
    // Only a missing signature counts as unsigned; a signature that is there but bad is invalid.
    // The name is turned into a std::string so that the text is compared and not the pointer.
    EXPECT_EQ(ergebnis.Stufe, fall.name == std::string("ohne signatur.json") ? Pruefstufe::Unsigniert
                                                                             : Pruefstufe::Ungueltig);
    EXPECT_FALSE(ergebnis.Vertrauenswuerdig());
    // A refused package must not reveal a publisher, a fingerprint or entries, since a caller
    // could otherwise show or use details that were not confirmed.
    EXPECT_EQ(ergebnis.Herausgeber, std::nullopt);
    EXPECT_EQ(ergebnis.Fingerabdruck, std::nullopt);
    EXPECT_TRUE(ergebnis.Eintraege.empty());
  }
}

// The payload is unpacked only after the signature, the usage, the time stamp
// and both chains have passed.
TEST_F(PaketsignaturTest, NutzlastWirdErstNachSignaturUndKettenGelesen) {
  const Pki& pki = Gemeinsam();
  const Paket gut = Signiert();
  auto fremd = Zertifikatsbauer::Wurzel("Fremd").MitSchluessel(pki.schluessel).Baue();
  // `gelesen` tells whether the callback for the payload may run; it is also the expected verdict,
  // because the payload handed out is the right one.
  struct Fall {
    const char* name;
    std::string inhalt;
    std::string signatur;
    bool gelesen;
  };
  // The refused cases stop at different stages: the signature value, the form of the signature
  // file, the signer's usage, the publisher's chain and the time-stamp token. Each has the others
  // in order as far as the check needs them to reach its stage.
  const std::vector<Fall> faelle = {
      {"gut", *gut.inhalt, *gut.signatur, true},
      {"Signatur passt nicht", *gut.inhalt + " ", *gut.signatur, false},
      {"Signatur unlesbar", *gut.inhalt, "{", false},
      {"keine Codesignatur", *gut.inhalt,
       SignaturFuer(*gut.inhalt, pki.Signierer().Ohne("extendedKeyUsage").Baue(pki.zwischen), {pki.zwischen.zertifikat}),
       false},
      {"fremde Kette", *gut.inhalt, SignaturFuer(*gut.inhalt, pki.Signierer().Baue(fremd), {}), false},
      {"Zeitstempel falsch", *gut.inhalt,
       SignaturFuer(*gut.inhalt, pki.signierer, {pki.zwischen.zertifikat}, "kein Token"), false},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    int gelesen = 0;
    // Stands in for unpacking the archive: it counts its calls and returns entries that match the
    // signed table. A refusal therefore cannot come from the payload.
    auto lies = [&] {
      ++gelesen;
      return std::vector<Paketeintrag>{paketbau::Eintrag("a.txt", "alpha"),
                                       paketbau::Eintrag("ordner/b.bin", std::string(5000, 'b'))};
    };
    Pruefergebnis ergebnis = Paketsignatur::Pruefe(fall.inhalt, fall.signatur, lies, vertrauen_);
    EXPECT_EQ(ergebnis.Vertrauenswuerdig(), fall.gelesen) << ergebnis.Grund.value_or("");
    // Exactly once on success, so reading twice would fail the test as well as reading too early.
    EXPECT_EQ(gelesen, fall.gelesen ? 1 : 0);
  }

  // The same through a real archive: a member damaged on disk is never reached
  // while the signature fails, and is reported once the signature holds.
  Paket beschaedigt = Signiert({{"a.txt", std::string(3000, 'q'), 0, false}});
  // The copy is made before the blank is added. Both packages get the same damage to the payload,
  // but only this one also has a table that no longer fits its signature.
  Paket falsch = beschaedigt;
  falsch.inhalt->append(" ");
  for (Paket* paket : {&beschaedigt, &falsch}) {
    auto datei = Lege(*paket);
    std::string bytes = test::Lies(datei);
    // The member is stored uncompressed, so its 3000 'q' can be found in the file as they are.
    // Changing one in the middle leaves headers and lengths intact, and only the checksum gives it
    // away.
    bytes[bytes.find(std::string(3000, 'q')) + 1500] = 'Q';
    test::Schreibe(datei, bytes);
    Pruefergebnis ergebnis = Paketsignatur::Pruefe(datei, vertrauen_);
    ASSERT_TRUE(ergebnis.Grund);
    if (paket == &falsch) {
      EXPECT_EQ(ergebnis.Grund, "Die Signatur passt nicht zum Inhaltsverzeichnis.");
    } else {
      // The reason must name the checksum but must not begin like a failed opening: the archive
      // opens, and the damage shows only when the member is unpacked.
      EXPECT_NE(ergebnis.Grund->find("CRC"), std::string::npos) << *ergebnis.Grund;
      EXPECT_FALSE(ergebnis.Grund->starts_with("Das Paket ist kein gültiges ZIP")) << *ergebnis.Grund;
    }
  }
}

// The signature is checked after a look at the central directory alone; the
// payload is read only once the archive has been opened again with the full
// check, and the verdict needs it. In each case the signature holds over the
// "inhalt.json" that the first look finds.
TEST_F(PaketsignaturTest, ErstDieVolleOeffnungGibtDieNutzlastFrei) {
  const Paket gut = Signiert();
  const Zipeintrag inhalt{"inhalt.json", *gut.inhalt}, signatur{"signatur.json", *gut.signatur};
  // A well-formed table that lists only "a.txt". It differs from the signed one, so it shows which
  // of two members of the same name the check has used.
  const Zipeintrag anderesInhalt{"inhalt.json", Tabelle({gut.nutzlast[0]})};
  const Zipeintrag a = gut.nutzlast[0], b = gut.nutzlast[1];
  const std::string keinZip = "Das Paket ist kein gültiges ZIP: ";
  struct Fall {
    const char* name;
    std::vector<Zipeintrag> eintraege;
    std::string meldung;  // the whole reason, or its beginning when it ends in ": "
  };
  // The two orders of "inhalt.json" differ in their outcome. With the signed table first the
  // signature holds and the repeated name is reported afterwards; with the other table first the
  // signature fails already, and the repetition is not reached.
  const std::vector<Fall> faelle = {
      // A name twice: the content table's message, not the archive reader's.
      {"inhalt.json zweimal, das signierte zuerst", {a, b, inhalt, anderesInhalt, signatur},
       "„inhalt.json“ steht doppelt im Paket."},
      {"inhalt.json zweimal, das signierte danach", {a, b, anderesInhalt, inhalt, signatur},
       "Die Signatur passt nicht zum Inhaltsverzeichnis."},
      {"signatur.json zweimal", {a, b, inhalt, signatur, signatur}, "„signatur.json“ steht doppelt im Paket."},
      {"Mitglied zweimal", {a, a, b, inhalt, signatur}, "„" + a.name + "“ steht doppelt im Paket."},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const auto datei = ordner_ / "doppelt.paket";
    test::BaueZip(datei, fall.eintraege);
    Pruefergebnis ergebnis = Paketsignatur::Pruefe(datei, vertrauen_);
    EXPECT_EQ(ergebnis.Stufe, Pruefstufe::Ungueltig);
    ASSERT_TRUE(ergebnis.Grund);
    if (fall.meldung.ends_with(": "))
      EXPECT_TRUE(ergebnis.Grund->starts_with(fall.meldung)) << *ergebnis.Grund;
    else
      EXPECT_EQ(*ergebnis.Grund, fall.meldung);
    EXPECT_TRUE(ergebnis.Eintraege.empty());
  }

  // The first member's local header names another file than the central
  // directory; its bytes are intact, so only the full check can refuse it.
  const auto datei = Lege(gut);
  std::string bytes = test::Lies(datei);
  const std::size_t name = 30;  // the first local header's name
  // A ZIP local header has 30 fixed bytes before the name. The offset is right only when the first
  // member begins at the start of the file, so this is confirmed before the byte is changed.
  ASSERT_EQ(bytes.substr(name, a.name.size()), a.name);
  // "a.txt" becomes "b.txt" in the local header alone. The central directory and the signed table
  // still say "a.txt", and the checksum covers the contents, not the name.
  bytes[name] = 'b';
  test::Schreibe(datei, bytes);
  Pruefergebnis ergebnis = Paketsignatur::Pruefe(datei, vertrauen_);
  EXPECT_EQ(ergebnis.Stufe, Pruefstufe::Ungueltig);
  EXPECT_TRUE(ergebnis.Grund.value_or("").starts_with(keinZip)) << ergebnis.Grund.value_or("");

  // An archive handed over must have had the full check: the payload is read from it.
  const auto gute = Lege(gut);
  EXPECT_TRUE(Paketsignatur::Pruefe(ZipArchiv::Oeffne(gute), vertrauen_).Vertrauenswuerdig());
  try {
    // Handing over an archive opened with the short check is a mistake of the caller, so it must
    // throw an argument error and not return a verdict. The next line is reached only when nothing
    // was thrown.
    Paketsignatur::Pruefe(ZipArchiv::Oeffne(gute, ZipArchiv::Pruefung::NurVerzeichnis), vertrauen_);
    ADD_FAILURE() << "ein nur im Verzeichnis geprüftes Archiv wurde angenommen";
  } catch (const Fehler& fehler) {
    EXPECT_EQ(fehler.Art(), Fehlerart::Argument);
  }
}

TEST_F(PaketsignaturTest, DateiUndArchivFehler) {
  // Failures to open or read must come back as an invalid verdict with a reason. An exception that
  // got out would fail the test, as the lambda catches nothing.
  auto grund = [&](const std::filesystem::path& datei) {
    Pruefergebnis ergebnis = Paketsignatur::Pruefe(datei, vertrauen_);
    EXPECT_EQ(ergebnis.Stufe, Pruefstufe::Ungueltig);
    return ergebnis.Grund.value_or("");
  };
  EXPECT_TRUE(grund(ordner_ / "fehlt.paket").starts_with("Die Datei lässt sich nicht lesen: "));
  // A folder is to be reported like a missing file, as unreadable and not as a bad ZIP.
  EXPECT_TRUE(grund(ordner_.Pfad()).starts_with("Die Datei lässt sich nicht lesen: "));

  test::Schreibe(ordner_ / "text.paket", "Dies ist kein Archiv.\n");
  EXPECT_TRUE(grund(ordner_ / "text.paket").starts_with("Das Paket ist kein gültiges ZIP: "));

  // A reserved member whose stored bytes were damaged.
  Paket paket = Signiert();
  std::vector<Zipeintrag> eintraege = paket.nutzlast;
  eintraege.push_back({"inhalt.json", *paket.inhalt});
  // Stored uncompressed, so that the quoted field name can be found in the raw file below.
  eintraege.push_back({"signatur.json", *paket.signatur, 0, false});
  const auto datei = ordner_ / "beschaedigt.paket";
  test::BaueZip(datei, eintraege);
  std::string bytes = test::Lies(datei);
  // Offset 3 is the 'g' behind the quote, 's' and 'i'; flipping the lowest bit makes it an 'f'.
  // The text remains valid JSON, so the refusal has to come from the checksum and not from the
  // parser.
  bytes[bytes.find("\"signatur\"") + 3] ^= 0x01;
  test::Schreibe(datei, bytes);
  EXPECT_TRUE(grund(datei).starts_with("Das Paket ist kein gültiges ZIP: "));
}

// A package is exactly one archive: bytes before or after a genuinely signed
// package, or a second archive in its comment, refuse it, although its members
// and its signature are intact.
TEST_F(PaketsignaturTest, EinPaketIstGenauEinArchiv) {
  const auto gut = Lege(Signiert());
  // The unchanged package must pass first, otherwise the refusals below would prove nothing about
  // the added bytes.
  ASSERT_TRUE(Paketsignatur::Pruefe(gut, vertrauen_).Vertrauenswuerdig());
  using test::Umrahmung;
  for (Umrahmung art : {Umrahmung::TarGzDavor, Umrahmung::ZufallDavor, Umrahmung::DatenDanach,
                        Umrahmung::ZipImKommentar}) {
    SCOPED_TRACE(static_cast<int>(art));
    const auto datei = ordner_ / "umrahmt.paket";
    test::Umrahme(gut, datei, art);
    Pruefergebnis ergebnis = Paketsignatur::Pruefe(datei, vertrauen_);
    EXPECT_EQ(ergebnis.Stufe, Pruefstufe::Ungueltig);
    EXPECT_EQ(ergebnis.Grund, "Das Paket enthält Daten ausserhalb des Archivs.");
  }
  // A gzip-compressed tar alone is no ZIP at all.
  test::FuehreOderWirf({"sh", "-c", "echo boese > studio && tar czf nur.tar.gz studio"}, ordner_.Pfad());
  Pruefergebnis tar = Paketsignatur::Pruefe(ordner_ / "nur.tar.gz", vertrauen_);
  EXPECT_TRUE(tar.Grund.value_or("").starts_with("Das Paket ist kein gültiges ZIP: ")) << tar.Grund.value_or("");
}

// The end record's entry count and directory size are judged before the central
// directory is read: 2000 payload members, as many folder entries and the two
// reserved members at most.
TEST_F(PaketsignaturTest, ZuGrosseVerzeichnisseWerdenVorDemLesenAbgelehnt) {
  // Builds the largest package allowed: 2000 files, 2000 folder entries and two reserved members,
  // 4002 entries in all.
  std::vector<Zipeintrag> dateien, ordner;
  for (int i = 0; i < 2000; ++i) {
    dateien.push_back({"d" + std::to_string(i) + "/f", "", 0, false});
    ordner.push_back({"d" + std::to_string(i) + "/", "", 0, false});
  }
  Paket voll = Signiert(dateien);
  // The folders are added after signing. This does not disturb the signature, because folder
  // entries have no row in the table.
  voll.nutzlast.insert(voll.nutzlast.end(), ordner.begin(), ordner.end());
  EXPECT_TRUE(Pruefe(voll).Vertrauenswuerdig());

  // Entry 4003 is merely one more folder, not a file, yet the total alone is enough for the
  // refusal.
  Paket einMehr = voll;
  einMehr.nutzlast.push_back({"noch/", "", 0, false});
  EXPECT_EQ(Pruefe(einMehr).Grund, "Mehr als 2000 Einträge.");

  // Few entries, but names far longer than any member path may be.
  Paket langeNamen = Signiert();
  // 2200 further entries keep the total at 2204, well under 4002, so the count passes. Their names
  // take more than 4.4 million bytes, and so the size of the directory is what is refused.
  for (int i = 0; i < 2200; ++i) langeNamen.nutzlast.push_back({std::to_string(i) + std::string(2000, 'x'), "", 0, false});
  EXPECT_EQ(Pruefe(langeNamen).Grund, "Das zentrale Verzeichnis des Pakets ist zu gross.");
}

TEST_F(PaketsignaturTest, OffeneDateiBleibtOffen) {
  auto datei = Lege(Signiert());
  // The check gets a descriptor that the caller owns and must not close it; a descriptor without a
  // file is a caller's mistake and throws.
  dateien::Deskriptor offen = dateien::OeffneZumLesen(datei);
  EXPECT_TRUE(Paketsignatur::Pruefe(offen, vertrauen_).Vertrauenswuerdig());
  EXPECT_EQ(offen.Groesse(datei), std::filesystem::file_size(datei));  // still open, and still the caller's
  EXPECT_THROW(Paketsignatur::Pruefe(dateien::Deskriptor(), vertrauen_), Fehler);
}

// A defect inside the check refuses the package; nothing escapes.
TEST_F(PaketsignaturTest, FehlerImInnernLassenNichtsDurch) {
  const Paket gut = Signiert();
  struct Fall {
    const char* name;
    std::function<std::vector<Paketeintrag>()> lies;
    std::string meldung;
  };
  // The failures come from the payload callback, after the signature and chains have passed. A
  // Fehler for invalid data gives its own text as the reason. For the others the reason names only
  // the kind, so inner texts such as "weg" and "?" do not reach the user.
  const std::vector<Fall> faelle = {
      {"Ein-/Ausgabe", []() -> std::vector<Paketeintrag> { throw Fehler(Fehlerart::EinAusgabe, "weg"); },
       "Das Paket lässt sich nicht prüfen (EinAusgabe)."},
      {"fremde Ausnahme", []() -> std::vector<Paketeintrag> { throw std::logic_error("?"); },
       "Das Paket lässt sich nicht prüfen (Ausnahme)."},
      {"Speicher", []() -> std::vector<Paketeintrag> { throw std::bad_alloc(); },
       "Das Paket lässt sich nicht prüfen (Speichermangel)."},
      {"ungültige Daten sind der Grund", []() -> std::vector<Paketeintrag> {
         throw Fehler(Fehlerart::UngueltigeDaten, "Mehr als 2000 Einträge.");
       }, "Mehr als 2000 Einträge."},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    Pruefergebnis ergebnis = Paketsignatur::Pruefe(*gut.inhalt, *gut.signatur, fall.lies, vertrauen_);
    EXPECT_EQ(ergebnis.Stufe, Pruefstufe::Ungueltig);
    EXPECT_EQ(ergebnis.Grund, fall.meldung);
  }
  // A missing callback is a wrong call and not a defect of the package, so this one throws instead
  // of giving a verdict.
  EXPECT_THROW(Paketsignatur::Pruefe(*gut.inhalt, *gut.signatur, nullptr, vertrauen_), Fehler);
}

TEST(LiesSignatur, LiestDieFelder) {
  const Pki& pki = Gemeinsam();
  // Starts with old text to show that a successful read clears the message.
  std::string meldung = "alt";
  // A key given twice counts by its last occurrence; further keys are ignored.
  std::string text = "{\"format\":1,\"signatur\":\"AA==\",\"zertifikate\":[\"" +
                     Base64::Schreibe(Zertifikatsbauer::Der(pki.signierer.zertifikat)) + "\",\"" +
                     Base64::Schreibe(Zertifikatsbauer::Der(pki.zwischen.zertifikat)) +
                     "\"],\"zeitstempel\":\"QUJD\",\"signatur\":\"AQI=\",\"weiteres\":{}}";
  auto datei = Paketsignatur::LiesSignatur(text, meldung);
  ASSERT_TRUE(datei) << meldung;
  EXPECT_EQ(meldung, "");
  ASSERT_EQ(datei->Zertifikate.size(), 2u);
  EXPECT_EQ(Zertifikatsbauer::Der(datei->Zertifikate[1]), Zertifikatsbauer::Der(pki.zwischen.zertifikat));
  // The last "signatur" counts: "AQI=" decodes to the bytes 1 and 2, while the first, "AA==",
  // would have given a single zero byte. Likewise "QUJD" decodes to "ABC" for the token.
  EXPECT_EQ(datei->Wert, "\x01\x02");
  EXPECT_EQ(datei->Zeitstempel, "ABC");

  // On failure the result is empty and the message is set again, so a caller can tell the two
  // outcomes apart by either.
  EXPECT_FALSE(Paketsignatur::LiesSignatur(std::string(1'048'577, ' '), meldung));
  EXPECT_EQ(meldung, "Die Signatur ist unlesbar.");
}

// The starter's check: trusted packages pass, and hand the store the archive
// that was checked; everything else is refused with the reason.
TEST_F(PaketsignaturTest, PaketpruefungMitEigenerWurzel) {
  auto pruefung = Paketpruefungen::Velmar(vertrauen_);
  // Runs the check as the starter would and returns its message; an empty one means accepted. Each
  // call also verifies that the archive is handed on exactly when the package was accepted.
  auto pruefe = [&](const Paket& paket) {
    aktualisierung::Paketdatei datei(Lege(paket));
    Fehlermeldung urteil = pruefung(datei, {}, "linux-x64", std::string(64, '0'));
    EXPECT_EQ(datei.Archiv() != nullptr, !urteil);
    if (datei.Archiv() != nullptr) {
      // The archive that is handed on must have had the full check, since the payload is taken
      // from it.
      EXPECT_EQ(datei.Archiv()->Geprueft(), ZipArchiv::Pruefung::Voll);
      EXPECT_NE(datei.Archiv()->Finde("a.txt"), nullptr);
    }
    return urteil;
  };
  EXPECT_EQ(pruefe(Signiert()), Fehlermeldung());
  Paket unsigniert = Signiert();
  unsigniert.signatur.reset();
  EXPECT_EQ(pruefe(unsigniert), "Signatur ungültig (Das Paket ist nicht signiert.) – nicht ausgeführt.");
  Paket veraendert = Signiert();
  veraendert.nutzlast[0].inhalt = "beta";
  EXPECT_EQ(pruefe(veraendert), "Signatur ungültig („a.txt“ wurde verändert.) – nicht ausgeführt.");
}

TEST_F(PaketsignaturTest, PaketpruefungMitEingebauterWurzel) {
  auto wurzel = test::Entwicklungswurzel();
  // A build that carries another root has no development key to issue certificates with, so there
  // is nothing to test here.
  if (!wurzel) GTEST_SKIP() << "Diese Fassung trägt die Wurzel eines Herstellers.";
  auto pruefung = Paketpruefungen::Velmar();
  auto stelle = Zertifikatsbauer::Zwischenstelle("Velmar Entwicklung").Baue(*wurzel);
  auto signierer = Zertifikatsbauer::Codesignatur("Velmar GmbH").Baue(stelle);
  // Keeps payload and table and replaces only the signature with one made under the built-in
  // development root.
  Paket paket = Signiert();
  paket.signatur = SignaturFuer(*paket.inhalt, signierer, {stelle.zertifikat});
  aktualisierung::Paketdatei gut(Lege(paket)), fremd(Lege(Signiert()));
  EXPECT_EQ(pruefung(gut, {}, "linux-x64", ""), Fehlermeldung());
  // Signed under the test root, which the built-in trust set does not know.
  EXPECT_EQ(pruefung(fremd, {}, "linux-x64", ""),
            "Signatur ungültig (Die Kette des Herausgebers endet nicht bei einer vertrauten Wurzel.) – nicht "
            "ausgeführt.");
}

// Time stamps: the chains are validated at the stamped time.
TEST_F(PaketsignaturTest, Zeitstempel) {
  const Pki& pki = Gemeinsam();
  // Expired today, but valid at the stamped time in June 2020. Without a stamp the same kind of
  // signer is refused above, so the stamp alone makes the difference.
  auto abgelaufen = pki.Signierer().Gueltig(Am("2020-01-01T00:00:00Z"), Am("2021-01-01T00:00:00Z")).Baue(pki.zwischen);
  const Zeitpunkt damals = Am("2020-06-01T12:00:00Z");
  auto fremdeWurzel = Zertifikatsbauer::Wurzel("Fremd").MitSchluessel(pki.schluessel).Baue();
  auto fremdeStelle = pki.Stelle(Zertifikatsbauer::Zeitstempelstelle("Fremd-TSA")).Baue(fremdeWurzel);

  // Signs with the expired signer and has the authority stamp the signature value, not the table.
  // `tokenZertifikate` are the certificates placed inside the token; with `fremderWert` the token
  // is made for the value plus one byte and so belongs to other data.
  auto paketMit = [&](const Ausweis& stelle, std::vector<Zertifikat> tokenZertifikate, bool fremderWert = false) {
    Paket paket = Signiert();
    const std::string wert = paketbau::Signiere(abgelaufen.schluessel, *paket.inhalt);
    const std::string token =
        paketbau::Zeitstempeltoken(stelle, fremderWert ? wert + "x" : wert, damals, tokenZertifikate);
    paket.signatur = paketbau::Signaturdatei({abgelaufen.zertifikat, pki.zwischen.zertifikat}, wert, token);
    return paket;
  };

  Pruefergebnis ergebnis = Pruefe(paketMit(pki.zeitstempelstelle, {pki.zeitstempelstelle.zertifikat, pki.zwischen.zertifikat}));
  EXPECT_TRUE(ergebnis.Vertrauenswuerdig()) << ergebnis.Grund.value_or("");
  EXPECT_EQ(ergebnis.Signiert, damals);
  EXPECT_EQ(ergebnis.Herausgeber, "velmar-gmbh");

  // The intermediate is in the signature file but not in the token. The authority's chain is
  // refused, so the certificates of the signature file do not fill gaps in the token's.
  EXPECT_EQ(Pruefe(paketMit(pki.zeitstempelstelle, {pki.zeitstempelstelle.zertifikat})).Grund,
            "Die Kette der Zeitstempelstelle endet nicht bei einer vertrauten Wurzel.");
  EXPECT_EQ(Pruefe(paketMit(fremdeStelle, {fremdeStelle.zertifikat, fremdeWurzel.zertifikat})).Grund,
            "Die Kette der Zeitstempelstelle endet nicht bei einer vertrauten Wurzel.");
  EXPECT_EQ(Pruefe(paketMit(pki.zeitstempelstelle, {pki.zeitstempelstelle.zertifikat, pki.zwischen.zertifikat}, true))
                .Grund,
            "Zeitstempel: Der Zeitstempel gilt für andere Daten.");
}

// A token made by the openssl command line, a time-stamping authority that no
// one here wrote.
TEST_F(PaketsignaturTest, ZeitstempelVonOpensslTs) {
  const Pki& pki = Gemeinsam();
  Paket paket = Signiert();
  // The token has to cover this very value, so it is computed once, written out for openssl and
  // used again for the signature file.
  const std::string wert = paketbau::Signiere(pki.signierer.schluessel, *paket.inhalt);
  test::Schreibe(ordner_ / "wert.bin", wert);
  test::Schreibe(ordner_ / "tsa.pem", Zertifikatsbauer::Pem(pki.zeitstempelstelle.zertifikat));
  test::Schreibe(ordner_ / "tsa.key", Zertifikatsbauer::SchluesselPem(pki.zeitstempelstelle.schluessel));
  // Configured as `certs`, and together with -cert in the query this brings the intermediate into
  // the token, where the authority's chain needs it.
  test::Schreibe(ordner_ / "kette.pem", Zertifikatsbauer::Pem(pki.zwischen.zertifikat));
  test::Schreibe(ordner_ / "serial", "01\n");
  test::Schreibe(ordner_ / "ts.cnf",
                 "[ tsa ]\ndefault_tsa = stelle\n[ stelle ]\nserial = ./serial\nsigner_digest = sha256\n"
                 "default_policy = 1.2.3.4.1\ndigests = sha256\ness_cert_id_alg = sha256\n"
                 "certs = kette.pem\n");
  // The two seconds before and after allow for a stamped time that is cut to whole seconds and so
  // may lie slightly before the call.
  const Zeitpunkt vorher = Zeitpunkt::JetztUtc() - std::chrono::seconds(2);
  test::FuehreOderWirf({"openssl", "ts", "-query", "-data", "wert.bin", "-sha256", "-cert", "-no_nonce", "-out",
                        "anfrage.tsq"},
                       ordner_.Pfad());
  test::FuehreOderWirf({"openssl", "ts", "-reply", "-config", "ts.cnf", "-queryfile", "anfrage.tsq", "-signer",
                        "tsa.pem", "-inkey", "tsa.key", "-token_out", "-out", "token.der"},
                       ordner_.Pfad());
  // -token_out has written the bare token and not the whole reply, which is the form the signature
  // file carries.
  paket.signatur = paketbau::Signaturdatei({pki.signierer.zertifikat, pki.zwischen.zertifikat}, wert,
                                           test::Lies(ordner_ / "token.der"));
  Pruefergebnis ergebnis = Pruefe(paket);
  EXPECT_TRUE(ergebnis.Vertrauenswuerdig()) << ergebnis.Grund.value_or("");
  ASSERT_TRUE(ergebnis.Signiert);
  EXPECT_GE(*ergebnis.Signiert, vorher);
  EXPECT_LE(*ergebnis.Signiert, Zeitpunkt::JetztUtc() + std::chrono::seconds(2));
}

// Revocation lists served by nginx: every certificate below the root names
// its issuer's list.
class PaketsignaturSperren : public PaketsignaturTest {
 protected:
  void SetUp() override {
    const Pki& pki = Gemeinsam();
    // Counts across the tests, so the first gets /wurzel1.crl and the second /wurzel2.crl. With a
    // fixed name a list cached by an earlier test would answer for a later one.
    static int lauf = 0;
    const std::string n = std::to_string(++lauf);  // the shared cache keys by address
    // Has to run before the certificates are issued, because they contain the server's address.
    server_ = std::make_unique<test::Nginx>(listen_.Pfad());
    zwischen_ = pki.Stelle(Zertifikatsbauer::Zwischenstelle("Sperr-CA").Sperrlistenadresse(server_->Http("/wurzel" + n + ".crl")))
                    .Baue(pki.wurzel);
    signierer_ = pki.Signierer().Sperrlistenadresse(server_->Http("/zwischen" + n + ".crl")).Baue(zwischen_);
    stelle_ = pki.Stelle(Zertifikatsbauer::Zeitstempelstelle("Sperr-TSA").Sperrlistenadresse(server_->Http("/zwischen" + n + ".crl")))
                  .Baue(zwischen_);
    wurzelListe_ = "wurzel" + n + ".crl";
    zwischenListe_ = "zwischen" + n + ".crl";
    // Only the root's list, the same for all these tests, is written here. Each test writes the
    // intermediate's list itself before it checks a package, because that list is what the tests
    // vary.
    test::Schreibe(listen_ / wurzelListe_, Sperrlistenbauer().Baue(pki.wurzel));
  }
  // Takes the table from Signiert but signs it with this fixture's own signer, whose certificates
  // name the lists. The optional stamp is from June 2020, within the validity of signer and
  // authority.
  Paket Signiertes(bool mitZeitstempel = false) {
    auto paket = Signiert();
    const std::string wert = paketbau::Signiere(signierer_.schluessel, *paket.inhalt);
    std::optional<std::string> token;
    if (mitZeitstempel)
      token = paketbau::Zeitstempeltoken(stelle_, wert, Am("2020-06-01T00:00:00Z"), {stelle_.zertifikat, zwischen_.zertifikat});
    paket.signatur = paketbau::Signaturdatei({signierer_.zertifikat, zwischen_.zertifikat}, wert, token);
    return paket;
  }

  // Declared before the server, so it is destroyed after it: the server is gone before the folder
  // it serves from is removed.
  test::TempOrdner listen_;
  std::unique_ptr<test::Nginx> server_;
  Ausweis zwischen_, signierer_, stelle_;
  std::string wurzelListe_, zwischenListe_;
};

TEST_F(PaketsignaturSperren, AlleListenGut) {
  // The list has an entry, but for a serial number that is meant to belong to none of the
  // certificates used. With all lists available the verdict is Gueltig, and the notice seen with
  // the plain test PKI is absent.
  test::Schreibe(listen_ / zwischenListe_, Sperrlistenbauer().Gesperrt(std::uint64_t{77}).Baue(zwischen_));
  Pruefergebnis ergebnis = Pruefe(Signiertes(true));
  EXPECT_EQ(ergebnis.Stufe, Pruefstufe::Gueltig);
  EXPECT_EQ(ergebnis.Grund, std::nullopt);
  EXPECT_EQ(ergebnis.Eintraege.size(), 2u);
}

TEST_F(PaketsignaturSperren, GesperrterSignierer) {
  test::Schreibe(listen_ / zwischenListe_, Sperrlistenbauer().Gesperrt(signierer_.zertifikat).Baue(zwischen_));
  // A time stamp from before the revocation does not help: the lists count as they stand now.
  for (bool mitZeitstempel : {false, true}) {
    Pruefergebnis ergebnis = Pruefe(Signiertes(mitZeitstempel));
    EXPECT_EQ(ergebnis.Grund, "Die Kette des Herausgebers: ein Zertifikat ist gesperrt.");
  }
}

TEST_F(PaketsignaturSperren, GesperrteZeitstempelstelle) {
  // Signer and authority share the intermediate's list, so the same list serves both checks below.
  // The revoked authority matters only when the package carries its token; without a stamp its
  // certificate is in no chain, and the package is fully valid.
  test::Schreibe(listen_ / zwischenListe_, Sperrlistenbauer().Gesperrt(stelle_.zertifikat).Baue(zwischen_));
  EXPECT_EQ(Pruefe(Signiertes(true)).Grund, "Die Kette der Zeitstempelstelle: ein Zertifikat ist gesperrt.");
  EXPECT_EQ(Pruefe(Signiertes(false)).Stufe, Pruefstufe::Gueltig);
}

}  // namespace
}  // namespace velmar::pakete
