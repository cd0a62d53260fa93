// The publisher's tool run as the maker runs it: a process with a command
// line, against real files, a real web server for the revocation list and the
// launcher's own store taking in what the tool published.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Entwicklungswurzel.h"
#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Global.Aktualisierung/Ablage/Stueckkarte.h"
#include "Global.Aktualisierung/Quellen/OrdnerQuelle.h"
#include "Global.Pakete/Paketinhalt.h"
#include "Global.Pakete/Paketpruefungen.h"
#include "Global.Pakete/Paketsignatur.h"
#include "Global.Pakete/Vertrauen.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Dateien.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Plattform/Text.h"
#include "Plattform/Zeitpunkt.h"
#include "Plattform/ZipArchiv.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/Wirtsdienst.h"
#include "Testhilfe/Zip.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::werkzeug {
namespace {

namespace fs = std::filesystem;
using test::Lies;
using test::Schreibe;
using zertifikate::Zertifikatsbauer;

// Runs the built tool from the folder in VELMAR_BAU, or from the working folder when that is
// unset. The program's path is put in front here, so callers pass only the command and what
// follows it.
test::Befehlsausgabe Werkzeug(std::vector<std::string> argumente) {
  const char* bau = std::getenv("VELMAR_BAU");
  const std::string programm = "velmar-paket" + std::string(system::Programmendung);
  argumente.insert(argumente.begin(), (fs::path(bau != nullptr ? bau : ".") / programm).string());
  return test::Fuehre(argumente);
}

// The line "{feld}: …" of the check's report, without the field's name.
std::string Zeile(const std::string& ausgabe, const std::string& feld) {
  // Takes the first place where the field's name and ": " occur: from "Stufe: Gueltig" and a line
  // feed it returns "Gueltig".
  const std::string anfang = feld + ": ";
  const std::size_t wo = ausgabe.find(anfang);
  // A missing line must differ from an empty one, because some tests expect a field to be there
  // with the value "". The marker makes those comparisons fail and names the field.
  if (wo == std::string::npos) return "<keine Zeile " + feld + ">";
  // On a last line without a line feed ende is npos. The length below then stays larger than what
  // is left, and substr cuts it to the end of the text.
  const std::size_t ende = ausgabe.find('\n', wo);
  return ausgabe.substr(wo + anfang.size(), ende - wo - anfang.size());
}

// File modes exist on POSIX only; Windows protects a key by its access list.
bool MitDateirechten() { return system::Systemteil() != "win"; }

// Returns the permission bits as a number that compares with octal literals such as 0600. The
// check is an EXPECT because the ASSERT macros return without a value and so do not fit a function
// with a result.
unsigned Rechte(const fs::path& datei) {
  EXPECT_TRUE(fs::exists(datei)) << datei;
  return static_cast<unsigned>(fs::status(datei).permissions() & fs::perms::mask);
}

// Development keys whose two end certificates name a revocation list that a
// real nginx serves, so that the full check can reach Gueltig.
class VelmarPaket : public ::testing::Test {
 protected:
  // Runs once for each suite, so the derived VelmarPaketQuelle gets its own keys and server
  // through the same static pointers. The order matters: the server has to exist first, since its
  // address is written into the certificates.
  static void SetUpTestSuite() {
    ordner_ = new test::TempOrdner;
    listen_ = new test::TempOrdner;
    server_ = new test::Nginx(listen_->Pfad());
    const auto ausgabe =
        Werkzeug({"schluessel", Pki().string(), "--sperrliste", server_->Http("/wurzel.crl")});
    ASSERT_EQ(ausgabe.code, 0) << ausgabe.text;
    // The tool creates the revocation list along with the keys, so it can be put into the served
    // folder only now. Without this copy the full check could not reach "Gueltig".
    fs::copy_file(Pki() / "wurzel.crl", listen_->Pfad() / "wurzel.crl");
  }
  // The server goes before the folder it serves from.
  static void TearDownTestSuite() {
    delete server_;
    delete listen_;
    delete ordner_;
  }

  // Derived from ordner_ at each call, hence usable only between the set-up and the tear-down of
  // the suite.
  static fs::path Pki() { return ordner_->Pfad() / "pki"; }
  static std::string Pki(const char* datei) { return (Pki() / datei).string(); }
  // The smallest set of options that signs a package. Without a time stamp the report's "Signiert"
  // line stays empty.
  static std::vector<std::string> Signiert() {
    return {"--schluessel", Pki("codesignatur.key"), "--zertifikat", Pki("codesignatur.pem")};
  }
  // Adds the suite's own time-stamping key and certificate to the signing options, so that the
  // tool makes the stamp itself without any server.
  static std::vector<std::string> Gestempelt() {
    std::vector<std::string> optionen = Signiert();
    optionen.insert(optionen.end(), {"--zeitstempel-schluessel", Pki("zeitstempel.key"),
                                     "--zeitstempel-zertifikat", Pki("zeitstempel.cer")});
    return optionen;
  }

  // A small product: a program, a library in a folder, a file with a non-ASCII name.
  fs::path Produkt(const std::string& name = "produkt") {
    // Several tests count on exactly this content: four files, of which lib/kern.so and
    // lib/kopie.so hold the same 5000 bytes, so three distinct contents. A file added here changes
    // the expected numbers of members and stored files. The name lets one test keep several
    // products side by side.
    const fs::path ordner = tmp_ / name;
    Schreibe(ordner / "studio", "#!/bin/sh\necho studio\n");
    // This is mode 0744. The listing test still expects -rwxr-xr-x (0755) in the package, so what
    // counts is that the file is executable, not its exact mode.
    fs::permissions(ordner / "studio", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    Schreibe(ordner / "lib/kern.so", std::string(5000, 'k'));
    Schreibe(ordner / dateien::Pfad("Über mich.txt"), "Velmar Studio\n");
    Schreibe(ordner / "lib/kopie.so", std::string(5000, 'k'));
    return ordner;
  }

  // The folder and the package are positional and come right after the command; the options follow
  // them.
  test::Befehlsausgabe Baue(const fs::path& ordner, const fs::path& paket,
                            std::vector<std::string> optionen) {
    std::vector<std::string> argumente{"baue", ordner.string(), paket.string()};
    argumente.insert(argumente.end(), optionen.begin(), optionen.end());
    return Werkzeug(argumente);
  }

  // GoogleTest makes a new fixture object for each test, so this folder starts empty every time,
  // while the three static ones below are shared by the suite.
  test::TempOrdner tmp_;
  static inline test::TempOrdner* ordner_ = nullptr;
  static inline test::TempOrdner* listen_ = nullptr;
  static inline test::Nginx* server_ = nullptr;
};

// Checks the keys that the suite's set-up created, then runs the same command on the same folder
// again. The second run has to end with 1 and leave the root's key byte for byte as it was.
TEST_F(VelmarPaket, SchluesselGehoerenNurDemBesitzerUndWerdenNieUeberschrieben) {
  for (const char* datei : {"wurzel.key", "codesignatur.key", "zeitstempel.key"})
    if (MitDateirechten()) {
      // Reading and writing for the owner, nothing for the group or others.
      EXPECT_EQ(Rechte(Pki(datei)), 0600u);
    }
  for (const char* datei : {"wurzel.cer", "codesignatur.pem", "zeitstempel.cer"})
    ASSERT_TRUE(fs::exists(Pki(datei)));
  const zertifikate::Zertifikat signierer = Zertifikatsbauer::LiesDer(Lies(Pki("codesignatur.cer")));
  EXPECT_TRUE(pakete::Paketsignatur::HatVerwendung(signierer, zertifikate::Codesignatur));

  // Kept before the second run, since a new key in its place would be just as readable and only
  // the comparison shows the exchange.
  const std::string vorher = Lies(Pki("wurzel.key"));
  const auto ausgabe = Werkzeug({"schluessel", Pki().string()});
  EXPECT_EQ(ausgabe.code, 1);
  EXPECT_NE(ausgabe.text.find("gibt es schon"), std::string::npos) << ausgabe.text;
  EXPECT_EQ(Lies(Pki("wurzel.key")), vorher);
}

// Follows one package through building, the tool's own check, a listing by zipinfo and a check
// against a different root.
TEST_F(VelmarPaket, GebautesPaketIstGueltigGegenDieGenannteWurzel) {
  const fs::path paket = tmp_ / "studio.paket";
  const auto gebaut = Baue(Produkt(), paket, Signiert());
  ASSERT_EQ(gebaut.code, 0) << gebaut.text;
  EXPECT_EQ(gebaut.text.find("PRIVATE KEY"), std::string::npos);
  // Lists the whole folder rather than asking for the package alone, so that a temporary file left
  // beside it is noticed too. The names are sorted because a directory iterator promises no order.
  std::vector<std::string> daneben;
  for (const auto& eintrag : fs::directory_iterator(tmp_.Pfad()))
    daneben.push_back(eintrag.path().filename().string());
  std::sort(daneben.begin(), daneben.end());
  EXPECT_EQ(daneben, (std::vector<std::string>{"produkt", "studio.paket"}));

  const auto geprueft = Werkzeug({"pruefe", paket.string(), "--wurzel", Pki("wurzel.cer")});
  EXPECT_EQ(geprueft.code, 0) << geprueft.text;
  EXPECT_EQ(Zeile(geprueft.text, "Stufe"), "Gueltig");
  EXPECT_EQ(Zeile(geprueft.text, "Grund"), "");
  EXPECT_EQ(Zeile(geprueft.text, "Herausgeber"), "velmar-gmbh");
  // The report has to name the certificate that signed, so the expected value is computed from the
  // certificate file itself.
  EXPECT_EQ(Zeile(geprueft.text, "Fingerabdruck"),
            Zertifikatsbauer::Fingerabdruck(Zertifikatsbauer::LiesDer(Lies(Pki("codesignatur.cer")))));
  // An empty value, not a missing line: this package was built without a time stamp.
  EXPECT_EQ(Zeile(geprueft.text, "Signiert"), "");

  // Members as an independent reader lists them: the two reserved ones, then
  // the payload in ordinal order, the program executable, nothing else.
  const std::string liste = test::FuehreOderWirf({"zipinfo", paket.string()});
  const std::vector<std::string> namen{"inhalt.json",  "signatur.json", "lib/kern.so",
                                       "lib/kopie.so", "studio",        "Über mich.txt"};
  // Each search starts where the previous name was found, which checks the order as well as the
  // presence. The space in front ties the match to the start of a name, so that "studio" is not
  // found behind a slash in the archive's path.
  std::size_t wo = 0;
  for (const std::string& name : namen) {
    wo = liste.find(" " + name, wo);
    EXPECT_NE(wo, std::string::npos) << name << "\n" << liste;
  }
  // (Windows has no mode to carry over: there no member is marked executable.)
  if (MitDateirechten()) {
    EXPECT_NE(liste.find("-rwxr-xr-x"), std::string::npos) << liste;
  }
  // Two reserved members and the product's four files. The search above would not notice an
  // additional member, this count does.
  EXPECT_NE(liste.find("number of entries: 6"), std::string::npos) << liste;

  // The launcher's own root is another one.
  const auto eingebaut = Werkzeug({"pruefe", paket.string()});
  // The package is unchanged and only the root differs, so the refusal comes from the missing
  // trust in the signer.
  EXPECT_EQ(eingebaut.code, 1) << eingebaut.text;
  EXPECT_EQ(Zeile(eingebaut.text, "Stufe"), "Ungueltig");
}

// A product folder holding a file beyond MAX_PATH (260 UTF-16 units) is packed
// whole: on Windows the folder walk reaches it only through the long form.
TEST_F(VelmarPaket, EineDateiJenseitsVonMaxPathKommtInsPaket) {
  const fs::path produkt = Produkt();
  // As long as a member's path may be (260), so the file's whole path is longer.
  std::string tief = "daten";
  while (text::Utf16Laenge(tief) + 40 + 9 <= 260) tief += "/Größe 漢 " + std::string(30, 'x');
  // Each round adds 39 UTF-16 units, so six of them lead from 5 to 239, and these nine make 248.
  // The loop keeps room for another folder and this name, which holds the member's path within
  // 260.
  tief += "/tief.txt";
  // Guards the test's own premise. With 248 units for the member and one separator, the product
  // folder needs at least 12 for the whole path to pass 260; in a shorter place the test would
  // prove nothing.
  ASSERT_GT(text::Utf16Laenge(dateien::Utf8(produkt / dateien::Pfad(tief))), 260u);
  dateien::ErstelleOrdner((produkt / dateien::Pfad(tief)).parent_path());
  dateien::ErsetzeAtomar(produkt / dateien::Pfad(tief), "ganz unten");

  const fs::path paket = tmp_ / "tief.paket";
  const auto gebaut = Baue(produkt, paket, Signiert());
  ASSERT_EQ(gebaut.code, 0) << gebaut.text;
  const auto geprueft = Werkzeug({"pruefe", paket.string(), "--wurzel", Pki("wurzel.cer")});
  EXPECT_EQ(Zeile(geprueft.text, "Stufe"), "Gueltig") << geprueft.text;
  std::vector<std::string> namen;
  // Read with the launcher's own reader, whose paths are compared as UTF-8 text with forward
  // slashes, just as tief was put together.
  for (const pakete::Paketeintrag& eintrag : pakete::Paketinhalt::Lies(ZipArchiv::Oeffne(paket)))
    namen.push_back(eintrag.Pfad);
  EXPECT_NE(std::find(namen.begin(), namen.end(), tief), namen.end());
  // The four files of the product and the deep one; the two reserved members are not among these
  // entries.
  EXPECT_EQ(namen.size(), 5u);
}

// Creates signing keys under an existing root instead of a new one and checks the package without
// "--wurzel", that is, against the root built into the program.
TEST_F(VelmarPaket, SchluesselUnterDerEntwicklungswurzelGeltenImStarter) {
  // GTEST_SKIP leaves the test body, so nothing below runs without the root's key.
  if (!entwicklung::HatWurzelSchluessel) GTEST_SKIP() << "a maker's root: its key is not here";
  const fs::path pki = tmp_ / "entwicklung";
  const auto angelegt = Werkzeug({"schluessel", pki.string(), "--wurzel-schluessel", entwicklung::WurzelSchluessel,
                                  "--wurzel-zertifikat", entwicklung::WurzelZertifikat});
  ASSERT_EQ(angelegt.code, 0) << angelegt.text;
  // The root's key stays in the build tree; only its certificate is copied.
  EXPECT_FALSE(fs::exists(pki / "wurzel.key"));
  EXPECT_EQ(Lies(pki / "wurzel.cer"), Lies(entwicklung::WurzelZertifikat));

  const fs::path paket = tmp_ / "studio.paket";
  // The certificates are given as .pem here, for the time stamp too, where the suite's own options
  // name the .cer file.
  const auto gebaut = Baue(Produkt(), paket,
                           {"--schluessel", (pki / "codesignatur.key").string(), "--zertifikat",
                            (pki / "codesignatur.pem").string(), "--zeitstempel-schluessel",
                            (pki / "zeitstempel.key").string(), "--zeitstempel-zertifikat",
                            (pki / "zeitstempel.pem").string()});
  ASSERT_EQ(gebaut.code, 0) << gebaut.text;
  // Against the launcher's built-in root: usable (no revocation list is named, so
  // revocation stays undetermined, which the launcher accepts).
  const auto eingebaut = Werkzeug({"pruefe", paket.string()});
  EXPECT_EQ(eingebaut.code, 0) << eingebaut.text;
  // The stage differs from "Gueltig" although the exit code is 0, so a caller who needs the
  // revocation checked must read the stage and not only the code.
  EXPECT_EQ(Zeile(eingebaut.text, "Stufe"), "SperreNichtPruefbar");
  EXPECT_EQ(Zeile(eingebaut.text, "Herausgeber"), "velmar-gmbh");

  // Half a root is refused before anything is written.
  const auto halb = Werkzeug({"schluessel", (tmp_ / "halb").string(), "--wurzel-schluessel",
                              entwicklung::WurzelSchluessel});
  EXPECT_EQ(halb.code, 2) << halb.text;
  EXPECT_FALSE(fs::exists(tmp_ / "halb"));
}

// Changes the content of one member but leaves its name and the signature as they are. The check
// has to name the member concerned.
TEST_F(VelmarPaket, VeraendertesPaketWirdAbgelehnt) {
  const fs::path paket = tmp_ / "studio.paket";
  ASSERT_EQ(Baue(Produkt(), paket, Signiert()).code, 0);
  // Rewritten by another tool with one member's content changed.
  const fs::path veraendert = tmp_ / "veraendert.paket";
  // zipfile writes a matching checksum for the new content, so the result is a sound ZIP archive
  // and only the signed contents can reveal the change.
  test::FuehreOderWirf({"python3", "-c",
                        "import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1]) as a, zipfile.ZipFile(sys.argv[2], 'w') as b:\n"
                        "  for i in a.infolist():\n"
                        "    d = a.read(i)\n"
                        "    b.writestr(i, b'#!/bin/sh\\necho boese\\n' if i.filename == 'studio' else d)\n",
                        paket.string(), veraendert.string()});
  // The root is passed as .pem here and as .cer in other tests; the option has to take both.
  const auto geprueft = Werkzeug({"pruefe", veraendert.string(), "--wurzel", Pki("wurzel.pem")});
  EXPECT_EQ(geprueft.code, 1) << geprueft.text;
  EXPECT_EQ(Zeile(geprueft.text, "Stufe"), "Ungueltig");
  EXPECT_EQ(Zeile(geprueft.text, "Grund"), "„studio“ wurde verändert.");
}

// Brackets the stamp's time between two moments taken around the build and the check, instead of
// expecting a fixed value.
TEST_F(VelmarPaket, EigenerZeitstempelGiltUndNenntDieZeit) {
  const fs::path paket = tmp_ / "studio.paket";
  // Two seconds of room on either side: a stamp given in whole seconds may otherwise lie just
  // before the moment taken here.
  const Zeitpunkt vorher = Zeitpunkt::JetztUtc() - Dauer(std::chrono::seconds(2));
  const auto gebaut = Baue(Produkt(), paket, Gestempelt());
  ASSERT_EQ(gebaut.code, 0) << gebaut.text;
  const auto geprueft = Werkzeug({"pruefe", paket.string(), "--wurzel", Pki("wurzel.cer")});
  EXPECT_EQ(geprueft.code, 0) << geprueft.text;
  EXPECT_EQ(Zeile(geprueft.text, "Stufe"), "Gueltig");
  const std::optional<Zeitpunkt> signiert = Zeitpunkt::AusIso(Zeile(geprueft.text, "Signiert"));
  // Has to stop the test, because the lines below dereference the value. A missing or empty
  // "Signiert" line ends here with the whole report.
  ASSERT_TRUE(signiert) << geprueft.text;
  EXPECT_GE(*signiert, vorher);
  EXPECT_LE(*signiert, Zeitpunkt::JetztUtc() + Dauer(std::chrono::seconds(2)));
}

// Every case has to end with 2, its own message and the usage text. A message is compared as a
// part of the output, so it may be shortened.
TEST_F(VelmarPaket, FalscherAufrufEndetMitZweiUndDemAufruf) {
  const std::string k = Pki("codesignatur.key"), z = Pki("codesignatur.pem");
  struct Fall {
    std::vector<std::string> argumente;
    std::string meldung;
  };
  // Names such as "ordner" and "p.paket" need not exist, because each case is meant to fail on its
  // arguments before any file matters. A case has one mistake only; a second one could bring up a
  // different message.
  const std::vector<Fall> faelle{
      {{}, "Es fehlt der Befehl."},
      {{"packe"}, "Den Befehl „packe“ gibt es nicht."},
      {{"baue", "ordner"}, "„baue“ braucht ORDNER und PAKET."},
      {{"baue", "ordner", "p.paket", "--zertifikat", z}, "Es fehlt der Schlüssel zum Signieren"},
      {{"baue", "ordner", "p.paket", "--schluessel"}, "Der Option „--schluessel“ fehlt ihr Wert."},
      {{"baue", "ordner", "p.paket", "--schluessel", k, "--zertifikat", z, "--zeitstempel-url", "http://x/",
        "--zeitstempel-schluessel", k},
       "nicht von beiden"},
      {{"pruefe", "p.paket", "--wurzl", "w.cer"}, "Die Option „--wurzl“ gibt es bei „pruefe“ nicht."},
      {{"veroeffentliche", "quelle", "p.paket", "--rid", "linux-x64"}, "Es fehlt die Fassung"},
      {{"veroeffentliche", "quelle", "p.paket", "--fassung", "1.0.0.0", "--rid", "linux-x64", "--schluessel",
        k},
       "gehören nur zu --einzeldateien"},
  };
  for (const Fall& fall : faelle) {
    const auto ausgabe = Werkzeug(fall.argumente);
    EXPECT_EQ(ausgabe.code, 2) << ausgabe.text;
    EXPECT_NE(ausgabe.text.find(fall.meldung), std::string::npos) << ausgabe.text;
    EXPECT_NE(ausgabe.text.find("Aufruf:"), std::string::npos) << ausgabe.text;
  }
}

// The counterpart to the wrong calls: here the command line is well formed and the keys,
// certificates or folders do not fit. Each case has to end with 1, a message of its own and no
// package.
TEST_F(VelmarPaket, FehlerDesMachersHabenKlareMeldungen) {
  const fs::path produkt = Produkt();
  // Windows lets only privileged users make symbolic links (Wine none at all).
  const fs::path mitVerknuepfung = Produkt("verknuepft");
  const bool verknuepft = MitDateirechten();
  // The target is relative to the link's folder and exists there, so the link is refused for being
  // a link and not for leading nowhere.
  if (verknuepft) fs::create_symlink("studio", mitVerknuepfung / "start");
  const fs::path mitReserviertem = Produkt("reserviert");
  Schreibe(mitReserviertem / "inhalt.json", "{}");
  const fs::path paket = tmp_ / "p.paket";
  struct Fall {
    fs::path ordner;
    std::vector<std::string> optionen;
    std::string meldung;
  };
  // The cases use real files of the suite in the wrong role: a certificate as the key, a
  // time-stamping pair for signing, the root's key with another certificate. Each combination
  // leaves one thing wrong, so the expected message is unambiguous.
  std::vector<Fall> faelle{
      {produkt,
       {"--schluessel", Pki("fehlt.key"), "--zertifikat", Pki("codesignatur.pem")},
       "Der Schlüssel „" + Pki("fehlt.key") + "“ gibt es nicht."},
      {produkt,
       {"--schluessel", Pki("codesignatur.pem"), "--zertifikat", Pki("codesignatur.pem")},
       "enthält keinen lesbaren privaten Schlüssel."},
      {produkt,
       {"--schluessel", Pki("zeitstempel.key"), "--zertifikat", Pki("zeitstempel.pem")},
       "Das Zertifikat ist nicht für Codesignatur bestimmt"},
      {produkt,
       {"--schluessel", Pki("wurzel.key"), "--zertifikat", Pki("codesignatur.pem")},
       "Der Schlüssel passt nicht zum Zertifikat."},
      {produkt,
       {"--schluessel", Pki("codesignatur.key"), "--zertifikat", Pki("codesignatur.pem"),
        "--zeitstempel-schluessel", Pki("codesignatur.key"), "--zeitstempel-zertifikat",
        Pki("codesignatur.pem")},
       "Das Zertifikat der Zeitstempelstelle ist nicht für Zeitstempel bestimmt."},
      {tmp_ / "fehlt", Signiert(), "Den Ordner „" + (tmp_ / "fehlt").string() + "“ gibt es nicht."},
      {mitReserviertem, Signiert(), "„inhalt.json“ ist ein Name, den das Paket selbst braucht."},
  };
  // Added only where the link could be made; elsewhere the folder would be an ordinary product and
  // would build without an error.
  if (verknuepft) faelle.push_back({mitVerknuepfung, Signiert(), "„start“ ist eine symbolische Verknüpfung"});
  for (const Fall& fall : faelle) {
    const auto ausgabe = Baue(fall.ordner, paket, fall.optionen);
    EXPECT_EQ(ausgabe.code, 1) << ausgabe.text;
    EXPECT_NE(ausgabe.text.find(fall.meldung), std::string::npos) << ausgabe.text;
    // A message about a key may name its file, but must not print its content.
    EXPECT_EQ(ausgabe.text.find("PRIVATE KEY"), std::string::npos) << ausgabe.text;
    // All cases share this target path, so a file left by one of them would also disturb the next.
    EXPECT_FALSE(fs::exists(paket));
    // The += appends without a separator, which gives "p.paket.neu" beside the package, whereas /
    // would look for a file below it.
    EXPECT_FALSE(fs::exists(fs::path(paket) += ".neu"));
  }

  // Uses the flawless product and valid options, so that the place of the package is the only
  // reason for the refusal.
  const auto innen = Baue(produkt, produkt / "lib" / "p.paket", Signiert());
  EXPECT_EQ(innen.code, 1) << innen.text;
  EXPECT_NE(innen.text.find("nicht in dem Ordner liegen"), std::string::npos) << innen.text;
}

// A time-stamping authority over HTTP that no one here wrote: python's web
// server handing each request to `openssl ts -reply`. It answers only a
// standard request (POST, "application/timestamp-query"), and "/kaputt" with 500.
class Zeitstempelserver {
 public:
  // Writes everything the authority needs into arbeit, starts the script and returns once its port
  // is known. An object that was constructed can therefore be asked at once.
  Zeitstempelserver(const fs::path& pki, const fs::path& arbeit) {
    // `openssl ts` reads the next serial number from this file and writes the following one back,
    // so the file must exist before the first request.
    Schreibe(arbeit / "serial", "01\n");
    Schreibe(arbeit / "tsa.cnf",
             "[ tsa ]\ndefault_tsa = stelle\n[ stelle ]\nserial = " + test::WirtsPfad(arbeit / "serial") +
                 "\nsigner_digest = sha256\ndefault_policy = 1.2.3.4.1\ndigests = sha256\n"
                 "ess_cert_id_alg = sha256\n");
    // Port 0 lets the system choose a free one, which the script then reports. The server listens
    // before it writes the port, so an early request waits instead of failing. It handles one
    // request at a time, which is why the fixed names q.tsq and r.tsr are enough.
    Schreibe(arbeit / "tsa.py", R"(import http.server, subprocess, sys, os
cnf, signer, key, arbeit = sys.argv[1:5]
class Stelle(http.server.BaseHTTPRequestHandler):
  def do_POST(self):
    anfrage = self.rfile.read(int(self.headers['Content-Length']))
    if self.path == '/kaputt' or self.headers['Content-Type'] != 'application/timestamp-query':
      self.send_response(500 if self.path == '/kaputt' else 415); self.end_headers(); return
    q, r = os.path.join(arbeit, 'q.tsq'), os.path.join(arbeit, 'r.tsr')
    open(q, 'wb').write(anfrage)
    subprocess.run(['openssl', 'ts', '-reply', '-config', cnf, '-queryfile', q, '-signer', signer,
                    '-inkey', key, '-out', r], check=True, capture_output=True)
    antwort = open(r, 'rb').read()
    self.send_response(200); self.send_header('Content-Type', 'application/timestamp-reply')
    self.send_header('Content-Length', str(len(antwort))); self.end_headers(); self.wfile.write(antwort)
  def log_message(self, *args): pass
server = http.server.HTTPServer(('127.0.0.1', 0), Stelle)
neu = os.path.join(arbeit, 'port.neu')
open(neu, 'w').write(str(server.server_port))
os.rename(neu, os.path.join(arbeit, 'port'))
server.serve_forever()
)");
    // The four values after the script's name have to keep the order in which it unpacks them:
    // configuration, signer, key, working folder.
    const std::vector<std::string> argumente{"python3", (arbeit / "tsa.py").string(), (arbeit / "tsa.cnf").string(),
                                             (pki / "zeitstempel.pem").string(), (pki / "zeitstempel.key").string(),
                                             arbeit.string()};
    server_ = std::make_unique<test::Wirtsdienst>(argumente);
    // The port comes through a file renamed into place: under Wine no output of a host program reaches a pipe.
    const auto bereit = [&] { return fs::exists(arbeit / "port"); };
    // Also stops waiting when the process has ended, so a script that fails at its start does not
    // cost the full 30 seconds. The reason for stopping is open at this point, hence the second
    // look at the file.
    test::WarteBis([&] { return bereit() || !server_->Laeuft(); }, std::chrono::seconds(30));
    if (!bereit()) throw std::runtime_error("python3 tsa.py did not start");
    port_ = std::stoi(Lies(arbeit / "port"));
  }
  // Ends the process while its working folder still exists: the object lives in the test's body
  // and is destroyed before the fixture with tmp_.
  ~Zeitstempelserver() { server_->Beende(); }
  Zeitstempelserver(const Zeitstempelserver&) = delete;
  Zeitstempelserver& operator=(const Zeitstempelserver&) = delete;

  std::string Adresse(const std::string& pfad) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pfad;
  }

 private:
  std::unique_ptr<test::Wirtsdienst> server_;
  int port_ = 0;
};

// Runs the same build twice against the foreign authority, once with a proper answer and once with
// an error status.
TEST_F(VelmarPaket, ZeitstempelUeberHttpVonEinerFremdenStelle) {
  const Zeitstempelserver stelle(Pki(), tmp_ / "tsa");
  const fs::path paket = tmp_ / "studio.paket";
  std::vector<std::string> optionen = Signiert();
  // The address has to stay the last option, because the second half of the test replaces it
  // through back().
  optionen.insert(optionen.end(), {"--zeitstempel-url", stelle.Adresse("/")});
  const auto gebaut = Baue(Produkt(), paket, optionen);
  ASSERT_EQ(gebaut.code, 0) << gebaut.text;
  const auto geprueft = Werkzeug({"pruefe", paket.string(), "--wurzel", Pki("wurzel.cer")});
  EXPECT_EQ(geprueft.code, 0) << geprueft.text;
  EXPECT_EQ(Zeile(geprueft.text, "Stufe"), "Gueltig");
  EXPECT_TRUE(Zeitpunkt::AusIso(Zeile(geprueft.text, "Signiert"))) << geprueft.text;

  optionen.back() = stelle.Adresse("/kaputt");
  const auto abgelehnt = Baue(Produkt("zwei"), tmp_ / "zwei.paket", optionen);
  EXPECT_EQ(abgelehnt.code, 1) << abgelehnt.text;
  EXPECT_NE(abgelehnt.text.find("antwortet mit dem HTTP-Status 500."), std::string::npos) << abgelehnt.text;
  // A failed stamp must not leave a package that is signed but has no time.
  EXPECT_FALSE(fs::exists(tmp_ / "zwei.paket"));
}

// Publishing: the same version twice gives the same bytes, file by file each
// content is stored once, and the launcher's store takes in what lies there,
// checked against the tool's root.
class VelmarPaketQuelle : public VelmarPaket {
 protected:
  // Adds "--rid linux-x64" unless the case brings a RID of its own, which the cases with a wrong
  // one need. The second path is a package, or the product folder with "--einzeldateien".
  test::Befehlsausgabe Veroeffentliche(const fs::path& quelle, const fs::path& was,
                                       std::vector<std::string> optionen) {
    std::vector<std::string> argumente{"veroeffentliche", quelle.string(), was.string()};
    if (std::find(optionen.begin(), optionen.end(), "--rid") == optionen.end())
      optionen.insert(optionen.end(), {"--rid", "linux-x64"});
    argumente.insert(argumente.end(), optionen.begin(), optionen.end());
    return Werkzeug(argumente);
  }

  // The launcher's store with the launcher's check, under the tool's root.
  aktualisierung::Ablage Ablage() {
    // Each call makes a new object over the same folder tmp_ / "ablage", so what one of them took
    // in is there for the next.
    aktualisierung::AblageVorgaben vorgaben;
    vorgaben.Ort = (tmp_ / "ablage").string();
    vorgaben.Rid = "linux-x64";
    vorgaben.Hauptprogramm = "studio";
    vorgaben.GanzerOrdner = true;
    // Trusts the suite's root alone, the same one that the tool is given with "--wurzel".
    vorgaben.Pruefung = pakete::Paketpruefungen::Velmar(
        pakete::Vertrauen({Zertifikatsbauer::LiesDer(Lies(Pki("wurzel.cer")))}));
    return aktualisierung::Ablage(vorgaben);
  }

  // Goes the launcher's way: ask the source for its target, fetch the package, have the store take
  // it in. It returns an empty Fehlermeldung on success and otherwise the text of the step that
  // failed. The source needs a target first, set by "--ziel" or by the command "ziel".
  Fehlermeldung NimmAuf(const fs::path& quelle, const std::string& fassung) {
    const aktualisierung::Ablage ablage = Ablage();
    aktualisierung::OrdnerQuelle ordnerQuelle(quelle);
    const aktualisierung::Zielantwort ziel = ordnerQuelle.ZielAsync("linux-x64", {});
    if (!ziel.Auftrag) return "kein Auftrag";
    EXPECT_EQ(ziel.Auftrag->Fassung, fassung);
    const fs::path geladen = tmp_ / "geladen.paket";
    if (!ordnerQuelle.HolenAsync(ziel.Auftrag->Url, geladen, {})) return "nicht geholt";
    if (auto fehler = ablage.AufnehmenAsync(geladen, *ziel.Auftrag, ordnerQuelle, {})) return fehler;
    // Looks at the files in the store as well, since an empty message alone does not show that
    // they arrived.
    EXPECT_EQ(Lies(ablage.Fassungsordner(fassung) / "lib/kern.so"), std::string(5000, 'k'));
    if (MitDateirechten()) {
      // Only the owner's execute bit is asked for; the other bits may differ from those in the
      // product folder.
      EXPECT_EQ(Rechte(ablage.Fassungsordner(fassung) / "studio") & 0100, 0100u);
    }
    return {};
  }
};

// Builds and publishes the same product twice into separate sources and compares the bytes. The
// packages carry no time stamp, whose time would make them differ.
TEST_F(VelmarPaketQuelle, ArchivZweimalVeroeffentlichtGibtDieselbenBytesUndWirdAufgenommen) {
  const fs::path produkt = Produkt();
  const fs::path a = tmp_ / "a", b = tmp_ / "b";
  ASSERT_EQ(Baue(produkt, tmp_ / "1.paket", Signiert()).code, 0);
  ASSERT_EQ(Veroeffentliche(a, tmp_ / "1.paket", {"--fassung", "1.2.3.4", "--ziel"}).code, 0);
  // Later, from files that were touched meanwhile.
  fs::last_write_time(produkt / "studio", fs::file_time_type::clock::now() - std::chrono::hours(30));
  ASSERT_EQ(Baue(produkt, tmp_ / "2.paket", Signiert()).code, 0);
  const auto ausgabe = Veroeffentliche(b, tmp_ / "2.paket", {"--fassung", "1.2.3.4"});
  ASSERT_EQ(ausgabe.code, 0) << ausgabe.text;

  for (const char* datei : {"fassungen/1.2.3.4/linux-x64.json", "fassungen/1.2.3.4/linux-x64.paket"})
    EXPECT_EQ(Lies(a / datei), Lies(b / datei)) << datei;
  // Only the first publication was given "--ziel". Without it, publishing must leave the target
  // alone.
  EXPECT_FALSE(fs::exists(b / "ziel.json"));
  EXPECT_EQ(NimmAuf(a, "1.2.3.4"), Fehlermeldung());
}

// The same comparison for publishing file by file, where the tool signs a manifest itself and
// therefore gets the signing options directly.
TEST_F(VelmarPaketQuelle, EinzeldateienZweimalVeroeffentlichtGibtDieselbenBytesUndWirdAufgenommen) {
  const fs::path produkt = Produkt();
  const std::vector<std::string> optionen{"--einzeldateien", "--fassung", "2.0.0.1", "--produkt", "studio"};
  std::vector<std::string> signiert = optionen;
  for (const std::string& o : Signiert()) signiert.push_back(o);
  const fs::path a = tmp_ / "a", b = tmp_ / "b";
  const auto ausgabe = Veroeffentliche(a, produkt, signiert);
  ASSERT_EQ(ausgabe.code, 0) << ausgabe.text;
  fs::last_write_time(produkt / "studio", fs::file_time_type::clock::now() - std::chrono::hours(30));
  ASSERT_EQ(Veroeffentliche(b, produkt, signiert).code, 0);

  for (const char* datei : {"fassungen/2.0.0.1/linux-x64.json", "fassungen/2.0.0.1/linux-x64.manifest.paket"})
    EXPECT_EQ(Lies(a / datei), Lies(b / datei)) << datei;
  // Four files, two of them alike.
  std::size_t abgelegt = 0;
  // Each regular file adds one, true counting as 1. All contents are small, so no piece maps lie
  // among them to raise the number.
  for (const auto& eintrag : fs::directory_iterator(a / "dateien")) abgelegt += eintrag.is_regular_file();
  EXPECT_EQ(abgelegt, 3u);

  // Sets the target as a separate step after publishing, which NimmAuf relies on.
  ASSERT_EQ(Werkzeug({"ziel", a.string(), "2.0.0.1"}).code, 0);
  EXPECT_EQ(NimmAuf(a, "2.0.0.1"), Fehlermeldung());

  // A target may only name a version that is there; otherwise launchers would be sent to an order
  // that does not exist.
  const auto unveroeffentlicht = Werkzeug({"ziel", a.string(), "9.9.9.9"});
  EXPECT_EQ(unveroeffentlicht.code, 1);
  EXPECT_NE(unveroeffentlicht.text.find("nicht veröffentlicht"), std::string::npos) << unveroeffentlicht.text;
}

TEST_F(VelmarPaketQuelle, EinzeldateienLegenKartenNebenDieGrossenDateien) {
  const fs::path produkt = Produkt();
  // The two sizes lie on either side of the threshold: exactly 1 MiB gets a map, one byte less
  // does not.
  std::string gross(1024 * 1024, '\0'), knapp(1024 * 1024 - 1, 'x');
  // Fills the file with varying bytes that are the same in every run, so its hash and pieces are
  // too. For i = 1 the shifted product is 324027, whose low byte is 187.
  for (std::size_t i = 0; i < gross.size(); ++i) gross[i] = static_cast<char>((i * 2654435761u) >> 13);
  Schreibe(produkt / "lib/gross.bin", gross);
  Schreibe(produkt / "knapp.bin", knapp);
  std::vector<std::string> optionen{"--einzeldateien", "--fassung", "2.0.0.1", "--produkt", "studio"};
  for (const std::string& o : Signiert()) optionen.push_back(o);
  const fs::path quelle = tmp_ / "quelle";
  ASSERT_EQ(Veroeffentliche(quelle, produkt, optionen).code, 0);

  // The map's address follows from the hash of the content and not from the file's name, so the
  // test computes it the way a reader would.
  const std::string sha = aktualisierung::ShaAsync(produkt / "lib/gross.bin", {});
  const fs::path karte = quelle / aktualisierung::Stueckkarte::Adresse(sha);
  // The size and hash of the file go in with the text, and the result is empty when the map does
  // not read.
  const auto gelesen = aktualisierung::Stueckkarte::Lies(Lies(karte), gross.size(), sha);
  ASSERT_TRUE(gelesen);
  // Cut afresh from the bytes in memory, so the map is compared with the content and not with
  // itself.
  EXPECT_EQ(gelesen->Stuecke, aktualisierung::Stueckelung::VonBytes(gross).Stuecke);
  // Only the file at the threshold has one.
  std::size_t karten = 0;
  for (const auto& eintrag : fs::directory_iterator(quelle / "dateien"))
    karten += eintrag.path().extension() == ".stuecke";
  EXPECT_EQ(karten, 1u);

  // Published again: a map that does not read is replaced, the order is the same.
  const std::string auftrag = Lies(quelle / "fassungen/2.0.0.1/linux-x64.json");
  // Keeps the first line and spoils what follows, so the tool has to read the map and cannot go by
  // its presence or its heading.
  Schreibe(karte, "velmar-stuecke 1\nkaputt\n");
  ASSERT_EQ(Veroeffentliche(quelle, produkt, optionen).code, 0);
  // Expects the full text of the first map again, not merely some map that reads.
  EXPECT_EQ(Lies(karte), gelesen->ZuText());
  EXPECT_EQ(Lies(quelle / "fassungen/2.0.0.1/linux-x64.json"), auftrag);
  ASSERT_EQ(Werkzeug({"ziel", quelle.string(), "2.0.0.1"}).code, 0);
  EXPECT_EQ(NimmAuf(quelle, "2.0.0.1"), Fehlermeldung());
}

// Bytes around a genuinely signed package: the tool's check refuses it, and so
// does the store's intake with the launcher's check, which writes nothing under
// "fassungen" (before, the tar in front was unpacked, unsigned).
TEST_F(VelmarPaketQuelle, UmrahmtePaketeWerdenGeprueftWieAufgenommenAbgelehnt) {
  // The package itself is built and signed properly; everything refused below is this one with
  // bytes added around it.
  const fs::path paket = tmp_ / "1.paket";
  ASSERT_EQ(Baue(Produkt(), paket, Signiert()).code, 0);
  const aktualisierung::Ablage ablage = Ablage();
  const auto nimmAuf = [&](const fs::path& datei) {
    // The order carries the hash of the very file handed over, so the hash matches and the refusal
    // has to come from the check of the package.
    const aktualisierung::FassungsAuftrag auftrag{"1.0.0.1", aktualisierung::ShaAsync(datei, {}), "", "", false};
    return ablage.AufnehmenAsync(datei, auftrag, {});
  };
  using test::Umrahmung;
  for (Umrahmung art : {Umrahmung::TarGzDavor, Umrahmung::ZufallDavor, Umrahmung::DatenDanach,
                        Umrahmung::ZipImKommentar}) {
    // Adds the kind's number to each failure message, since all rounds run through the same lines
    // and the same file name.
    SCOPED_TRACE(static_cast<int>(art));
    const fs::path umrahmt = tmp_ / "umrahmt.paket";
    test::Umrahme(paket, umrahmt, art);
    const auto geprueft = Werkzeug({"pruefe", umrahmt.string(), "--wurzel", Pki("wurzel.pem")});
    EXPECT_EQ(geprueft.code, 1) << geprueft.text;
    EXPECT_EQ(Zeile(geprueft.text, "Grund"), "Das Paket enthält Daten ausserhalb des Archivs.");
    // The store puts the check's reason into its own sentence, so this comparison also shows that
    // both refuse on the same ground.
    EXPECT_EQ(nimmAuf(umrahmt),
              "Paket 1.0.0.1: Signatur ungültig (Das Paket enthält Daten ausserhalb des Archivs.) – nicht ausgeführt.");
    EXPECT_FALSE(fs::exists(ablage.Fassungen())) << "angelegt: " << ablage.Fassungen();
  }
  // The cross-check: the same store takes the package without the added bytes, so the refusals
  // above were due to them.
  EXPECT_EQ(nimmAuf(paket), Fehlermeldung());
  EXPECT_EQ(Lies(ablage.Fassungsordner("1.0.0.1") / "studio"), "#!/bin/sh\necho studio\n");
}

// Each case has one unfit value and has to end with 1 before the source is touched. The messages
// are compared in part.
TEST_F(VelmarPaketQuelle, UntauglicheAngabenLegenNichtsAb) {
  const fs::path paket = tmp_ / "1.paket";
  ASSERT_EQ(Baue(Produkt(), paket, Signiert()).code, 0);
  Schreibe(tmp_ / "text.paket", "kein ZIP");
  // Shared by all cases and never created here, so that "fassungen" could only come from the tool.
  const fs::path quelle = tmp_ / "quelle";
  struct Fall {
    fs::path paket;
    std::vector<std::string> optionen;
    std::string meldung;
  };
  // The version needs four parts, which "1.2.3" lacks, and a RID is compared with its case, so
  // "Linux-x64" is unknown. The last two cases have valid options and fail on the package file
  // itself.
  const std::vector<Fall> faelle{
      {paket, {"--fassung", "1.2.3"}, "Ungültige Fassung „1.2.3“."},
      {paket, {"--fassung", "1.2.3.4", "--rid", "Linux-x64"}, "Unbekannte RID „Linux-x64“."},
      {paket, {"--fassung", "1.2.3.4", "--datei", "a/b.paket"}, "„a/b.paket“ taugt nicht als Dateiname"},
      // It would take the place of an order file.
      {paket,
       {"--fassung", "1.2.3.4", "--datei", "win-x64.json"},
       "„win-x64.json“ taugt nicht als Dateiname"},
      // Safe as a name, but its address in the version folder is too long to be fetched.
      {paket, {"--fassung", "1.2.3.4", "--datei", std::string(230, 'p')}, "taugt nicht als Dateiname"},
      {tmp_ / "text.paket", {"--fassung", "1.2.3.4"}, "ist kein ZIP-Archiv"},
      {tmp_ / "fehlt.paket", {"--fassung", "1.2.3.4"}, "gibt es nicht."},
  };
  for (const Fall& fall : faelle) {
    const auto ausgabe = Veroeffentliche(quelle, fall.paket, fall.optionen);
    EXPECT_EQ(ausgabe.code, 1) << ausgabe.text;
    EXPECT_NE(ausgabe.text.find(fall.meldung), std::string::npos) << ausgabe.text;
    // Checked after every case and not once at the end, so a failure points to the case that wrote
    // something.
    EXPECT_FALSE(fs::exists(quelle / "fassungen")) << ausgabe.text;
  }
}

}  // namespace
}  // namespace velmar::werkzeug
