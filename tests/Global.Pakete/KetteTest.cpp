/*
 * Checks the verdict on certificate chains built on the spot: its message, its flag for an
 * undetermined revocation, and the test for a certificate's permitted use. One shared set of keys
 * and certificates is made once, and the tests derive faulty variants from it. Chains without list
 * addresses are judged twice, by Paketsignatur::Kette and by the openssl command, and both must
 * agree with the same table row. The revocation tests instead start an nginx server, put its
 * addresses into certificates of their own, write the lists into the served folder and only then
 * ask for the verdict.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Global.Pakete/Paketsignatur.h"
#include "Global.Pakete/Sperrlisten.h"
#include "Global.Zertifikate/Sperrlistenbauer.h"
#include "Global.Zertifikate/Zeitumrechnung.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::pakete {
namespace {

using namespace zertifikate;

// The parse result is dereferenced without a check, so pass only literals that are known to parse.
Zeitpunkt Am(const char* iso) { return *Zeitpunkt::AusIso(iso); }

// Kette puts this text at the front of its messages. The expected messages are built from the same
// constant, so both change together.
constexpr const char* Wer = "Die Kette des Herausgebers";

// One root, an intermediate allowed no further CA below it, and a code-signing
// certificate; keys are made once for all tests.
struct Pki {
  // The members build on each other in the order of their declaration: the key first, then the
  // root, the intermediate signed by the root, and the end certificate signed by the intermediate.
  // Reordering them would read members that are not yet initialised.
  Schluessel schluessel = Zertifikatsbauer::NeuerRsaSchluessel();
  Ausweis wurzel = Zertifikatsbauer::Wurzel("Test-Root")
                       .MitSchluessel(schluessel)
                       .Gueltig(Am("2000-01-01T00:00:00Z"), Am("2099-01-01T00:00:00Z"))
                       .Baue();
  // The intermediate has a key of its own, unlike the root and the end certificate, which share
  // one. The case "Signatur falsch" depends on that difference. Its period, 2020 to 2040, encloses
  // that of the end certificate, 2025 to 2035, so in 2036 only the end certificate has expired.
  Ausweis zwischen = Zertifikatsbauer::Zwischenstelle("Test-CA", 0)
                         .MitSchluessel(Zertifikatsbauer::NeuerRsaSchluessel())
                         .Gueltig(Am("2020-01-01T00:00:00Z"), Am("2040-01-01T00:00:00Z"))
                         .Baue(wurzel);
  // Returns the unsigned builder, so a test can change one property and choose the issuer while
  // everything else stays as in the good chain.
  Zertifikatsbauer EndeBauer() const {
    return Zertifikatsbauer::Codesignatur("Velmar GmbH")
        .MitSchluessel(schluessel)
        .Gueltig(Am("2025-01-01T00:00:00Z"), Am("2035-01-01T00:00:00Z"));
  }
  Ausweis ende = EndeBauer().Baue(zwischen);
};

// Valid for the whole century, like the roots.
Zertifikatsbauer Lange(Zertifikatsbauer bauer) {
  // The wide period keeps the validity dates from deciding a case that is about something else,
  // such as the revocation check at a time in 2001.
  return std::move(bauer.Gueltig(Am("2000-01-01T00:00:00Z"), Am("2099-01-01T00:00:00Z")));
}

// Built on the first call and then kept, because making RSA keys is slow. The tests share it as
// const, so a variant has to be a new certificate.
const Pki& Gemeinsam() {
  static const Pki pki;
  return pki;
}

// A revocation service of the test's own, so that no list is cached between tests.
Sperrlisten EigeneSperrlisten() { return Sperrlisten(std::make_shared<const HttpKlient>()); }

Paketsignatur::Kettenergebnis Pruefe(const Zertifikat& ende, const std::vector<Zertifikat>& weitere,
                                     const std::vector<Zertifikat>& wurzeln, const char* zeit) {
  // A new service for each call, so one table row cannot answer from what an earlier one fetched.
  Sperrlisten sperrlisten = EigeneSperrlisten();
  return Paketsignatur::Kette(ende, weitere, Vertrauen(wurzeln), Am(zeit), Wer, sperrlisten);
}

// The verdict of `openssl verify` for the same question.
bool OpensslNimmt(const test::TempOrdner& ordner, const Zertifikat& ende,
                  const std::vector<Zertifikat>& weitere, const std::vector<Zertifikat>& wurzeln,
                  const char* zeit) {
  // Several certificates go into one file as PEM blocks one after the other, a form openssl reads
  // as a list.
  auto pems = [](const std::vector<Zertifikat>& liste) {
    std::string text;
    for (const auto& z : liste) text += Zertifikatsbauer::Pem(z);
    return text;
  };
  test::Schreibe(ordner / "ende.pem", Zertifikatsbauer::Pem(ende));
  test::Schreibe(ordner / "wurzeln.pem", pems(wurzeln));
  // The two "-no" options keep the trust stores of the machine out of the verdict. With
  // -partial_chain a certificate in the CA file is an anchor even if it is not self-signed, which
  // the rows with the intermediate or the end certificate as root need. Level 2 asks for 112 bits
  // of security: SHA-1, RSA 1024 (80 bits) and P-192 (96 bits) fail, P-224 (112 bits) just passes.
  std::vector<std::string> befehl = {"openssl",
                                     "verify",
                                     "-no-CApath",
                                     "-no-CAstore",
                                     "-partial_chain",
                                     "-auth_level",
                                     "2",
                                     "-attime",
                                     std::to_string(UnixSekunden(Am(zeit))),
                                     "-CAfile",
                                     (ordner / "wurzeln.pem").string()};
  // With no further certificates the option is left out. A "weitere.pem" from an earlier row may
  // still lie in the shared folder, but it is then not named in the command.
  if (!weitere.empty()) {
    test::Schreibe(ordner / "weitere.pem", pems(weitere));
    befehl.insert(befehl.end(), {"-untrusted", (ordner / "weitere.pem").string()});
  }
  befehl.push_back((ordner / "ende.pem").string());
  return test::Fuehre(befehl).code == 0;
}

// Each row differs from a good chain in one respect where possible, and its expected message also
// fixes the verdict openssl has to give: an empty message means exit code 0, any other a failure.
TEST(Kette, UrteileWieOpensslVerify) {
  const Pki& pki = Gemeinsam();
  const std::string unvertraut = std::string(Wer) + " endet nicht bei einer vertrauten Wurzel.";
  const std::string ungueltig = std::string(Wer) + " ist ungültig (";

  // Uses the same key as the trusted root but another name, so a chain ending here must be refused
  // although the key is known.
  auto fremdeWurzel = Lange(Zertifikatsbauer::Wurzel("Fremd").MitSchluessel(pki.schluessel)).Baue();
  auto fremdesEnde = pki.EndeBauer().Baue(fremdeWurzel);
  auto zweiteStelle =
      Lange(Zertifikatsbauer::Zwischenstelle("Unter-CA").MitSchluessel(pki.schluessel)).Baue(pki.zwischen);
  // The path is root, "Test-CA", "Unter-CA", end. "Test-CA" has path length 0 but has one CA below
  // it, and 1 exceeds 0.
  auto zuTief = pki.EndeBauer().Baue(zweiteStelle);
  auto vonEndeAusgestellt = pki.EndeBauer().Baue(pki.ende);
  // Not a CA, but without a key usage that would keep it from being taken as issuer.
  auto keineStelle = Lange(Zertifikatsbauer().Name("Keine Stelle").KeineZertifizierungsstelle())
                         .MitSchluessel(pki.schluessel)
                         .Baue(pki.zwischen);
  auto vonKeinerStelle = pki.EndeBauer().Baue(keineStelle);
  // Names the intermediate as issuer but signs with the shared key, which is not the
  // intermediate's. The issuer is found by name, and only the signature check fails.
  auto fremdSigniert = pki.EndeBauer().Baue(Ausweis{pki.zwischen.zertifikat, pki.schluessel});
  // Identical to the next certificate except for the critical flag, so the two rows show that the
  // flag alone decides.
  auto unbekannteErweiterung =
      pki.EndeBauer().Erweiterung("1.3.6.1.4.1.99999.7", std::string("\x05\x00", 2), true).Baue(pki.zwischen);
  auto unkritischeErweiterung = pki.EndeBauer()
                                    .Erweiterung("1.3.6.1.4.1.99999.7", std::string("\x05\x00", 2), false)
                                    .Baue(pki.zwischen);
  auto sha1 = pki.EndeBauer().SigniertMit(Digest::Sha1).Baue(pki.zwischen);
  // The later MitSchluessel replaces the key set by EndeBauer. The signature still comes from the
  // strong intermediate, so here the weakness lies in the certificate's own key.
  auto rsa1024 = pki.EndeBauer().MitSchluessel(Zertifikatsbauer::NeuerRsaSchluessel(1024)).Baue(pki.zwischen);
  auto p192 = pki.EndeBauer().MitSchluessel(Zertifikatsbauer::NeuerEcSchluessel("P-192")).Baue(pki.zwischen);
  auto p224 = pki.EndeBauer().MitSchluessel(Zertifikatsbauer::NeuerEcSchluessel("P-224")).Baue(pki.zwischen);
  // Here the end certificate is strong and the weak key sits one level higher, which shows that
  // the strength of the issuers is judged too.
  auto schwacheStelle = Lange(Zertifikatsbauer::Zwischenstelle("Schwach", 0)
                                  .MitSchluessel(Zertifikatsbauer::NeuerRsaSchluessel(1024)))
                            .Baue(pki.wurzel);
  auto unterSchwacherStelle = pki.EndeBauer().Baue(schwacheStelle);
  auto wurzelMitSha1 =
      Lange(Zertifikatsbauer::Wurzel("Alt").MitSchluessel(pki.schluessel).SigniertMit(Digest::Sha1)).Baue();
  auto unterSha1Wurzel = pki.EndeBauer().Baue(wurzelMitSha1);

  const Zertifikat& w = pki.wurzel.zertifikat;
  const Zertifikat& z = pki.zwischen.zertifikat;
  const Zertifikat& e = pki.ende.zertifikat;
  const Zertifikat& fremd = fremdeWurzel.zertifikat;
  // Lies inside all periods used here, so rows with this time fail for reasons other than the
  // date.
  const char* mitte = "2030-06-01T00:00:00Z";
  // The message carries the day of the check, not the day on which the certificate expired: a
  // chain ended in 2035 and checked in 2036 reports 2036.
  auto ungueltigAm = [](const char* datum) {
    return std::string(Wer) + ": ein Zertifikat war am " + datum + " nicht gültig.";
  };
  struct Fall {
    const char* name;
    Zertifikat ende;
    std::vector<Zertifikat> weitere;
    std::vector<Zertifikat> wurzeln;
    const char* zeit;
    std::string meldung;  // "" when the chain is good
  };
  // clang-format off
  const std::vector<Fall> faelle = {
      {"gut", e, {z}, {w}, mitte, ""},
      {"Ende und Wurzel unter den weiteren", e, {w, e, z}, {w}, mitte, ""},
      {"Zwischenstelle fehlt", e, {}, {w}, mitte, unvertraut},
      {"Zwischenstelle als Wurzel", e, {}, {z}, mitte, ""},
      {"Ende selbst als Wurzel", e, {}, {e}, mitte, ""},
      {"abgelaufen", e, {z}, {w}, "2035-01-01T00:00:01Z", ungueltigAm("2035-01-01")},
      {"noch nicht gültig", e, {z}, {w}, "2024-12-31T23:59:59Z", ungueltigAm("2024-12-31")},
      {"Zwischenstelle abgelaufen", e, {z}, {w}, "2041-01-01T00:00:00Z", ungueltigAm("2041-01-01")},
      {"fremde Wurzel unter den weiteren", fremdesEnde.zertifikat, {fremd}, {w}, mitte, unvertraut},
      {"selbst signiert, nicht vertraut", fremd, {}, {w}, mitte, unvertraut},
      // Several statuses: the end certificate's comes first.
      {"abgelaufen und fremd", fremdesEnde.zertifikat, {fremd}, {w}, "2036-01-01T00:00:00Z",
       ungueltigAm("2036-01-01")},
      {"Pfadlänge überschritten", zuTief.zertifikat, {z, zweiteStelle.zertifikat}, {w}, mitte,
       ungueltig + "InvalidBasicConstraints)."},
      {"Aussteller ist keine Stelle", vonKeinerStelle.zertifikat, {keineStelle.zertifikat, z}, {w}, mitte,
       ungueltig + "InvalidBasicConstraints)."},
      // The engine does not take a certificate without keyCertSign as the issuer at all.
      {"Aussteller darf nicht ausstellen", vonEndeAusgestellt.zertifikat, {e, z}, {w}, mitte, unvertraut},
      {"Signatur falsch", fremdSigniert.zertifikat, {z}, {w}, mitte, ungueltig + "NotSignatureValid)."},
      {"unbekannte kritische Erweiterung", unbekannteErweiterung.zertifikat, {z}, {w}, mitte,
       ungueltig + "HasNotSupportedCriticalExtension)."},
      {"unbekannte unkritische Erweiterung", unkritischeErweiterung.zertifikat, {z}, {w}, mitte, ""},
      {"SHA-1", sha1.zertifikat, {z}, {w}, mitte, ungueltig + "HasWeakSignature)."},
      {"RSA 1024", rsa1024.zertifikat, {z}, {w}, mitte, ungueltig + "HasWeakSignature)."},
      {"P-192", p192.zertifikat, {z}, {w}, mitte, ungueltig + "HasWeakSignature)."},
      {"P-224", p224.zertifikat, {z}, {w}, mitte, ""},
      {"schwache Zwischenstelle", unterSchwacherStelle.zertifikat, {schwacheStelle.zertifikat}, {w}, mitte,
       ungueltig + "HasWeakSignature)."},
      // The anchor's own signature proves nothing and is not judged.
      {"Wurzel mit SHA-1 signiert", unterSha1Wurzel.zertifikat, {}, {wurzelMitSha1.zertifikat}, mitte, ""},
  };
  // clang-format on
  test::TempOrdner ordner;
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    auto ergebnis = Pruefe(fall.ende, fall.weitere, fall.wurzeln, fall.zeit);
    EXPECT_EQ(ergebnis.Meldung, fall.meldung.empty() ? Fehlermeldung() : Fehlermeldung(fall.meldung));
    // A row whose expectation was merely copied from Kette's own output would fail here if openssl
    // judged otherwise.
    EXPECT_EQ(OpensslNimmt(ordner, fall.ende, fall.weitere, fall.wurzeln, fall.zeit), fall.meldung.empty());
    // Without any revocation list address the revocation stays undetermined;
    // a chain of the anchor alone has nothing to look up.
    EXPECT_EQ(ergebnis.SperreUnbekannt, fall.meldung.empty() && fall.ende != fall.wurzeln.front());
  }
}

// Half an hour before midnight UTC is chosen so that a shift to a zone one hour east would show
// 2036-03-05. The other opening text shows that it is taken from the argument.
TEST(Kette, DatumDerMeldungIstDasDerPruefzeit) {
  const Pki& pki = Gemeinsam();
  Sperrlisten sperrlisten = EigeneSperrlisten();
  Vertrauen vertrauen({pki.wurzel.zertifikat});
  auto ergebnis = Paketsignatur::Kette(pki.ende.zertifikat, {pki.zwischen.zertifikat}, vertrauen,
                                       Zeitpunkt(Am("2036-03-04T23:30:00Z").UtcTicks(), 0),
                                       "Die Kette der Zeitstempelstelle", sperrlisten);
  EXPECT_EQ(ergebnis.Meldung,
            "Die Kette der Zeitstempelstelle: ein Zertifikat war am 2036-03-04 nicht gültig.");
}

// A null certificate raises Fehler in the end position, among the further ones and in
// HatVerwendung. It is not turned into a message like a bad chain.
TEST(Kette, FehlendeArgumente) {
  const Pki& pki = Gemeinsam();
  Vertrauen vertrauen({pki.wurzel.zertifikat});
  EXPECT_THROW(Paketsignatur::Kette(nullptr, {}, vertrauen, Zeitpunkt::JetztUtc(), Wer), Fehler);
  EXPECT_THROW(Paketsignatur::Kette(pki.ende.zertifikat, {nullptr}, vertrauen, Zeitpunkt::JetztUtc(), Wer),
               Fehler);
  EXPECT_THROW(Paketsignatur::HatVerwendung(nullptr, Codesignatur), Fehler);
}

// Revocation lists served by nginx: the root's list names the intermediate or
// not, the intermediate's list names the end certificate or not.
class KetteSperren : public ::testing::Test {
 protected:
  // The server has to run first, because its addresses are written into the certificates, and the
  // chain is then built from the root down. The intermediate names two addresses, of which
  // "/fehlt.crl" is never written, so a good result requires going on to the second. Lange
  // replaces the period of EndeBauer to allow a check in 2001.
  void SetUp() override {
    server_ = std::make_unique<test::Nginx>(ordner_.Pfad());
    const Pki& pki = Gemeinsam();
    wurzel_ = Lange(Zertifikatsbauer::Wurzel("Sperr-Root")
                        .MitSchluessel(pki.schluessel)
                        .Sperrlistenadresse(server_->Http("/wurzel-selbst.crl")))
                  .Baue();
    zwischen_ = Lange(Zertifikatsbauer::Zwischenstelle("Sperr-CA")
                          .MitSchluessel(pki.schluessel)
                          .Sperrlistenadresse(server_->Http("/fehlt.crl"))
                          .Sperrlistenadresse(server_->Http("/wurzel.crl")))
                    .Baue(wurzel_);
    ende_ = Lange(pki.EndeBauer().Sperrlistenadresse(server_->Http("/zwischen.crl"))).Baue(zwischen_);
    // The root is never looked up, even where a list names it.
    Liste("wurzel-selbst.crl", Sperrlistenbauer().Gesperrt(wurzel_.zertifikat), wurzel_);
  }
  // The file becomes reachable under its own name because the server serves this folder. The list
  // must be signed by the authority that issued the certificates it speaks about, and be written
  // before Pruefe is called.
  void Liste(const std::string& name, const Sperrlistenbauer& bauer, const Ausweis& aussteller) {
    test::Schreibe(ordner_ / name, bauer.Baue(aussteller));
  }
  Paketsignatur::Kettenergebnis Pruefe(const char* zeit = "2030-06-01T00:00:00Z") {
    return Paketsignatur::Kette(ende_.zertifikat, {zwischen_.zertifikat}, Vertrauen({wurzel_.zertifikat}),
                                Am(zeit), Wer, sperrlisten_);
  }

  // The folder is declared before the server and so is destroyed after it: the server never
  // outlives the files it serves.
  test::TempOrdner ordner_;
  std::unique_ptr<test::Nginx> server_;
  Sperrlisten sperrlisten_ = EigeneSperrlisten();
  Ausweis wurzel_, zwischen_, ende_;
};

// The root's list names a foreign serial number, which must not count against the intermediate.
// The zero requests at the end show that the root's own list, which does name the root, was not
// even fetched.
TEST_F(KetteSperren, AlleListenGut) {
  Liste("wurzel.crl", Sperrlistenbauer().Gesperrt(std::uint64_t{1}), wurzel_);
  Liste("zwischen.crl", Sperrlistenbauer(), zwischen_);
  auto ergebnis = Pruefe();
  EXPECT_EQ(ergebnis.Meldung, Fehlermeldung());
  EXPECT_FALSE(ergebnis.SperreUnbekannt);
  EXPECT_EQ(server_->Anfragen("/wurzel-selbst.crl"), 0u);
}

TEST_F(KetteSperren, GesperrteZwischenstelleAuchVorDerSperrzeit) {
  Liste("wurzel.crl", Sperrlistenbauer().Gesperrt(zwischen_.zertifikat), wurzel_);
  Liste("zwischen.crl", Sperrlistenbauer(), zwischen_);
  // The verification time lies years before the list was made: the list as it stands now counts.
  EXPECT_EQ(Pruefe("2001-01-01T00:00:00Z").Meldung, std::string(Wer) + ": ein Zertifikat ist gesperrt.");
}

// The counterpart to the previous test: the intermediate's own list now names the end certificate
// while the root's list is empty.
TEST_F(KetteSperren, GesperrtesEnde) {
  Liste("wurzel.crl", Sperrlistenbauer(), wurzel_);
  Liste("zwischen.crl", Sperrlistenbauer().Gesperrt(ende_.zertifikat), zwischen_);
  EXPECT_EQ(Pruefe().Meldung, std::string(Wer) + ": ein Zertifikat ist gesperrt.");
}

// The intermediate is covered by the root's list, so the flag can come only from the end
// certificate. A list that cannot be fetched does not make the chain bad; the caller learns of it
// through the flag.
TEST_F(KetteSperren, UnerreichbareListeSetztNurDieMarke) {
  Liste("wurzel.crl", Sperrlistenbauer(), wurzel_);
  auto ergebnis = Pruefe();  // "zwischen.crl" is not there
  EXPECT_EQ(ergebnis.Meldung, Fehlermeldung());
  EXPECT_TRUE(ergebnis.SperreUnbekannt);
}

TEST(HatVerwendung, NurDieErsteErweiterteVerwendungZaehlt) {
  Schluessel schluessel = Gemeinsam().schluessel;
  auto mit = [&](Zertifikatsbauer bauer) { return bauer.MitSchluessel(schluessel).Baue().zertifikat; };
  // Extended key usage with code signing, as DER, to put a second extension behind the first.
  const std::string codesignaturDer("\x30\x0A\x06\x08\x2B\x06\x01\x05\x05\x07\x03\x03", 12);
  struct Fall {
    const char* name;
    Zertifikat zertifikat;
    bool codesignatur;
  };
  // The permission must be named explicitly: a missing extension, or one that allows any use, does
  // not count as code signing. In the last row code signing stands only in a second extension of
  // the same kind, which is ignored.
  const Fall faelle[] = {
      {"Codesignatur", mit(Zertifikatsbauer::Codesignatur("X")), true},
      {"unter mehreren", mit(Zertifikatsbauer().ErweiterteVerwendung({Zeitstempelung, Codesignatur})), true},
      {"ohne Erweiterung", mit(Zertifikatsbauer::Codesignatur("X").Ohne("extendedKeyUsage")), false},
      {"jede Verwendung", mit(Zertifikatsbauer().ErweiterteVerwendung({JedeVerwendung})), false},
      {"nur Zeitstempel", mit(Zertifikatsbauer::Zeitstempelstelle("T")), false},
      {"zweite Erweiterung",
       mit(Zertifikatsbauer()
               .ErweiterteVerwendung({Zeitstempelung})
               .Erweiterung("2.5.29.37", codesignaturDer, false)),
       false},
  };
  for (const auto& fall : faelle) {
    EXPECT_EQ(Paketsignatur::HatVerwendung(fall.zertifikat, Codesignatur), fall.codesignatur) << fall.name;
  }
  // The first row must stay the plain code-signing certificate, as these two lines rely on it. An
  // identifier matches only as a whole: without its last number it is a prefix and must be
  // refused.
  EXPECT_TRUE(Paketsignatur::HatVerwendung(faelle[0].zertifikat, "1.3.6.1.5.5.7.3.3"));
  EXPECT_FALSE(Paketsignatur::HatVerwendung(faelle[0].zertifikat, "1.3.6.1.5.5.7.3"));
}

}  // namespace
}  // namespace velmar::pakete
