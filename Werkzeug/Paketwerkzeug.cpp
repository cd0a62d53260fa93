/*
 * Runs the command line of the package tool: Fuehre finds the command in a table, has Zerlege
 * split the rest by that command's options and calls its function, whose return value is the exit
 * code. The commands check words and options first, then load keys and certificates, then leave
 * the real work to Paketbauer, Veroeffentlichung or Paketsignatur. Mistakes in the command line go
 * through Falsch with the usage text, failures of the work through Gescheitert without it. Results
 * go to `aus`, messages about errors to `fehler`.
 */
#include "Werkzeug/Paketwerkzeug.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <span>

#include "Bauwerte.h"
#include "Global.Pakete/Paketsignatur.h"
#include "Global.Pakete/Pruefergebnis.h"
#include "Global.Pakete/Vertrauen.h"
#include "Global.Zertifikate/Sperrlistenbauer.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Dateien.h"
#include "Plattform/Dateirechte.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"
#include "Werkzeug/Ausweisdateien.h"
#include "Werkzeug/Befehlsoptionen.h"
#include "Werkzeug/Paketbauer.h"
#include "Werkzeug/Veroeffentlichung.h"
#include "Werkzeug/Zeitstempelung.h"

namespace velmar::werkzeug {

namespace fs = std::filesystem;
using zertifikate::Zertifikatsbauer;

// Printed by the help command and after a misunderstood command line. Nothing ties it to the
// option tables or to the command table in Fuehre, so a new option or command has to be added here
// by hand.
const std::string_view Paketwerkzeug::Aufruf =
    "Aufruf:\n"
    "  velmar-paket schluessel ORDNER [--herausgeber NAME] [--sperrliste URL]\n"
    "      [--wurzel-schluessel DATEI --wurzel-zertifikat DATEI]\n"
    "      legt Schlüssel und Zertifikate zum Ausprobieren an: eine Wurzel, ein Zertifikat für\n"
    "      Codesignatur und eines für Zeitstempel (PEM und DER; die Schlüssel nur für den Besitzer lesbar).\n"
    "      Mit --sperrliste nennen die beiden die Adresse, unter der „wurzel.crl“ liegen soll.\n"
    "      Mit --wurzel-schluessel und --wurzel-zertifikat stellt eine vorhandene Wurzel (etwa die\n"
    "      Entwicklungswurzel eines Baus) die beiden aus; ihr Schlüssel bleibt, wo er ist.\n"
    "  velmar-paket baue ORDNER PAKET --schluessel DATEI --zertifikat DATEI [--kette DATEI]...\n"
    "      [--zeitstempel-url URL | --zeitstempel-schluessel DATEI --zeitstempel-zertifikat DATEI\n"
    "       [--zeitstempel-kette DATEI]...]\n"
    "      packt die Dateien des Ordners in ein signiertes Paket.\n"
    "  velmar-paket veroeffentliche QUELLE PAKET --fassung FASSUNG --rid RID [--datei NAME] [--ziel]\n"
    "      legt das Paket als Fassung für die RID in den Quellordner.\n"
    "  velmar-paket veroeffentliche QUELLE ORDNER --einzeldateien --fassung FASSUNG --rid RID\n"
    "      --produkt PRODUKT [--mindest-starter FASSUNG] [--datei NAME] [--ziel] [--ohne-stuecke]\n"
    "      --schluessel DATEI --zertifikat DATEI [weitere Signier- und Zeitstempelangaben wie bei baue]\n"
    "      legt die Dateien des Ordners einzeln ab, mit einem signierten Manifest, und neben jeder Datei\n"
    "      ab 1 MiB ihre Stückkarte, nach der der Starter nur geänderte Stücke lädt (ausser mit --ohne-stuecke).\n"
    "  velmar-paket ziel QUELLE FASSUNG\n"
    "      lässt die Quelle diese Fassung anbieten („ziel.json“).\n"
    "  velmar-paket pruefe PAKET [--wurzel DATEI]...\n"
    "      prüft das Paket wie der Starter, gegen die eingebaute Wurzel oder die genannten.\n"
    "Zertifikate dürfen PEM oder DER sein; Schlüssel unverschlüsselt, PEM oder DER.\n";

namespace {

// An entry with the name alone takes a value and may stand once; the two trailing trues allow a
// value and repetition. Veroeffentliche also walks this table to notice signing options where they
// do not belong.
constexpr std::array Signieroptionen{
    Option{"--schluessel"},
    Option{"--zertifikat"},
    Option{"--kette", true, true},
    Option{"--zeitstempel-url"},
    Option{"--zeitstempel-schluessel"},
    Option{"--zeitstempel-zertifikat"},
    Option{"--zeitstempel-kette", true, true},
};
// A single false marks a flag that takes no value.
constexpr std::array Veroeffentlichoptionen{
    Option{"--fassung"},
    Option{"--rid"},
    Option{"--datei"},
    Option{"--ziel", false},
    Option{"--einzeldateien", false},
    Option{"--produkt"},
    Option{"--mindest-starter"},
    Option{"--ohne-stuecke", false},
};

// A command line the tool does not understand: the message, the usage, 2.
int Falsch(std::ostream& fehler, std::string_view meldung) {
  fehler << "velmar-paket: " << meldung << "\n\n" << Paketwerkzeug::Aufruf;
  return Paketwerkzeug::FalscherAufruf;
}

// For a command line that was understood but whose work failed, so the usage text is left out.
int Gescheitert(std::ostream& fehler, std::string_view meldung) {
  fehler << "velmar-paket: " << meldung << "\n";
  return Paketwerkzeug::Misserfolg;
}

// What the signing options lack or mix up; none when they fit together.
Fehlermeldung PruefeSignieroptionen(const Befehlsoptionen& zeile) {
  // Looks only at which options are present and opens no file. What is wrong here is therefore a
  // wrong call, while an unreadable key later is a failure with another exit code.
  if (!zeile.Hat("--schluessel")) return "Es fehlt der Schlüssel zum Signieren: --schluessel DATEI.";
  if (!zeile.Hat("--zertifikat")) return "Es fehlt das Zertifikat zum Schlüssel: --zertifikat DATEI.";
  // Any one of the three counts, so --zeitstempel-kette on its own is caught below instead of
  // being ignored.
  const bool lokal = zeile.Hat("--zeitstempel-schluessel") || zeile.Hat("--zeitstempel-zertifikat") ||
                     zeile.Hat("--zeitstempel-kette");
  if (lokal && zeile.Hat("--zeitstempel-url"))
    return "Der Zeitstempel kommt entweder von --zeitstempel-url oder vom eigenen --zeitstempel-schluessel, "
           "nicht von beiden.";
  if (lokal && !(zeile.Hat("--zeitstempel-schluessel") && zeile.Hat("--zeitstempel-zertifikat")))
    return "Ein eigener Zeitstempel braucht --zeitstempel-schluessel und --zeitstempel-zertifikat.";
  return {};
}

// The certificates of all files given to the option, in order.
std::optional<std::vector<Zertifikat>> LadeKette(const Befehlsoptionen& zeile, std::string_view option,
                                                 std::string& meldung) {
  std::vector<Zertifikat> kette;
  // An option that was not given leaves the chain empty, which is no error. A file may add
  // several: one with two certificates followed by one with a single certificate gives three.
  for (const std::string& datei : zeile.Werte(option)) {
    std::optional<std::vector<Zertifikat>> gelesen = Ausweisdateien::LiesZertifikate(dateien::Pfad(datei), meldung);
    if (!gelesen) return std::nullopt;
    kette.insert(kette.end(), gelesen->begin(), gelesen->end());
  }
  return kette;
}

// The key and the certificate of the two options (both given), the key first.
std::optional<zertifikate::Ausweis> LadeAusweis(const Befehlsoptionen& zeile, std::string_view schluesseloption,
                                               std::string_view zertifikatoption, std::string& meldung) {
  // The values are dereferenced without a check here, so the callers must first make sure that
  // both options are there.
  std::optional<Schluessel> schluessel =
      Ausweisdateien::LiesSchluessel(dateien::Pfad(*zeile.Wert(schluesseloption)), meldung);
  if (!schluessel) return std::nullopt;
  std::optional<Zertifikat> zertifikat =
      Ausweisdateien::LiesZertifikat(dateien::Pfad(*zeile.Wert(zertifikatoption)), meldung);
  if (!zertifikat) return std::nullopt;
  return zertifikate::Ausweis{std::move(*zertifikat), std::move(*schluessel)};
}

// Expects a line that has passed PruefeSignieroptionen. Failures of the files and of the signer's
// check both arrive in `meldung`.
std::optional<Signierer> LadeSignierer(const Befehlsoptionen& zeile, std::string& meldung) {
  std::optional<zertifikate::Ausweis> ausweis = LadeAusweis(zeile, "--schluessel", "--zertifikat", meldung);
  if (!ausweis) return std::nullopt;
  std::optional<std::vector<Zertifikat>> kette = LadeKette(zeile, "--kette", meldung);
  if (!kette) return std::nullopt;
  Signierer signierer{std::move(ausweis->zertifikat), std::move(ausweis->schluessel), std::move(*kette), {}};
  // Comes before the time stamp is set up, so a key that does not fit its certificate is reported
  // without loading the stamp's files.
  if (Fehlermeldung fehler = Paketbauer::PruefeSignierer(signierer)) {
    meldung = std::move(fehler).Text();
    return std::nullopt;
  }

  // At most one of the two branches can apply, because PruefeSignieroptionen refuses the mixture.
  // With neither, `Stempel` stays empty and the signature gets no time stamp.
  if (std::optional<std::string> adresse = zeile.Wert("--zeitstempel-url")) {
    signierer.Stempel = Zeitstempelung::Ueber(*adresse);
  } else if (zeile.Hat("--zeitstempel-schluessel")) {
    std::optional<zertifikate::Ausweis> stelle =
        LadeAusweis(zeile, "--zeitstempel-schluessel", "--zeitstempel-zertifikat", meldung);
    if (!stelle) return std::nullopt;
    std::optional<std::vector<Zertifikat>> stellenKette = LadeKette(zeile, "--zeitstempel-kette", meldung);
    if (!stellenKette) return std::nullopt;
    signierer.Stempel = Zeitstempelung::Lokal(std::move(*stelle), std::move(*stellenKette));
  }
  return signierer;
}

// ---- schluessel ----

struct Schluesselteil {
  std::string name;  // file names without suffix
  zertifikate::Ausweis ausweis;
};

// Works in three stages: check that nothing is in the way, make the keys and certificates in
// memory, then write them. A wrong option or an unreadable root is thus found before the folder is
// touched.
int LegeSchluesselAn(const Befehlsoptionen& zeile, std::ostream& aus, std::ostream& fehler) {
  if (zeile.worte.size() != 1) return Falsch(fehler, "„schluessel“ braucht genau einen ORDNER.");
  const fs::path ordner = dateien::Pfad(zeile.worte.front());
  const std::string herausgeber = zeile.Wert("--herausgeber").value_or(bauwerte::Herausgeber);

  const std::optional<std::string> sperrliste = zeile.Wert("--sperrliste");
  // Ten names in all: the list and three suffixes for each of three parts. All are checked, even
  // those this call would not write, such as "wurzel.key" with a given root.
  std::vector<std::string> namen{"wurzel.crl"};
  for (const char* teil : {"wurzel", "codesignatur", "zeitstempel"}) {
    for (const char* endung : {".key", ".pem", ".cer"}) namen.push_back(std::string(teil) + endung);
  }
  for (const std::string& name : namen) {
    // Looks at the entry itself, so a link with a missing target also counts as being there.
    if (dateien::Vorhanden(ordner / dateien::Pfad(name), dateien::Verweise::Selbst))
      return Gescheitert(fehler, text::Zitat(dateien::Utf8(ordner / dateien::Pfad(name))) +
                                     " gibt es schon; vorhandene Schlüssel werden nie überschrieben.");
  }
  // A missing folder is fine and is created further down; only something else under its name stops
  // the command.
  if (dateien::Vorhanden(ordner, dateien::Verweise::Folgen) && !dateien::IstOrdner(ordner))
    return Gescheitert(fehler, text::Zitat(dateien::Utf8(ordner)) + " ist kein Ordner.");

  // For trying things out: long enough not to get in the way, short enough to show it.
  const Zeitpunkt jetzt = Zeitpunkt::JetztUtc();
  // Starts a day back so that a machine whose clock is behind does not find the certificates not
  // yet valid.
  const Zeitpunkt von = jetzt - Dauer(std::chrono::hours(24));
  // 24 * 365 * 5 is 43800 hours, or 1825 days; leap days are not counted.
  const Zeitpunkt bis = jetzt + Dauer(std::chrono::hours(24 * 365 * 5));
  // An existing root (a build tree's development root) signs the two certificates;
  // its key stays where it is.
  const bool eigeneWurzel = zeile.Hat("--wurzel-schluessel") || zeile.Hat("--wurzel-zertifikat");
  // One without the other is refused here, which is also what lets LadeAusweis read both values.
  if (eigeneWurzel && !(zeile.Hat("--wurzel-schluessel") && zeile.Hat("--wurzel-zertifikat")))
    return Falsch(fehler, "--wurzel-schluessel und --wurzel-zertifikat gehören zusammen.");
  std::optional<zertifikate::Ausweis> gegeben;
  if (eigeneWurzel) {
    std::string meldung;
    gegeben = LadeAusweis(zeile, "--wurzel-schluessel", "--wurzel-zertifikat", meldung);
    if (!gegeben) return Gescheitert(fehler, meldung);
  }
  // A given root is used as it is, with its own name and period; `herausgeber`, `von` and `bis`
  // shape only a newly made one.
  const zertifikate::Ausweis wurzel = gegeben ? *gegeben
                                              : Zertifikatsbauer::Wurzel(herausgeber + " Entwicklungswurzel")
                                                    .Namensteil("O", herausgeber)
                                                    .MitSchluessel(Zertifikatsbauer::NeuerRsaSchluessel(3072))
                                                    .Gueltig(von, bis)
                                                    .Baue();
  Zertifikatsbauer signiererBauer = Zertifikatsbauer::Codesignatur(herausgeber);
  Zertifikatsbauer stellenBauer = Zertifikatsbauer::Zeitstempelstelle(herausgeber + " Zeitstempel");
  stellenBauer.Namensteil("O", herausgeber);
  // Goes through pointers because the builders themselves must change; a list of the objects would
  // hold copies.
  for (Zertifikatsbauer* bauer : {&signiererBauer, &stellenBauer}) {
    bauer->Gueltig(von, bis);
    if (sperrliste) bauer->Sperrlistenadresse(*sperrliste);
  }
  // Both are issued by the same root, so that one certificate serves to check signatures and time
  // stamps.
  const zertifikate::Ausweis signierer = signiererBauer.Baue(wurzel);
  const zertifikate::Ausweis stelle = stellenBauer.Baue(wurzel);

  // The first change on disk.
  dateien::ErstelleOrdner(ordner);
  for (const Schluesselteil& teil :
       {Schluesselteil{"wurzel", wurzel}, Schluesselteil{"codesignatur", signierer},
        Schluesselteil{"zeitstempel", stelle}}) {
    // The key of a given root is not copied, but its certificate is still written below, so the
    // folder holds what a check with --wurzel needs.
    if (!(eigeneWurzel && teil.name == "wurzel"))
      dateien::ErstelleGeheim(ordner / dateien::Pfad(teil.name + ".key"), Zertifikatsbauer::SchluesselPem(teil.ausweis.schluessel));
    dateien::ErsetzeAtomar(ordner / dateien::Pfad(teil.name + ".pem"), Zertifikatsbauer::Pem(teil.ausweis.zertifikat));
    dateien::ErsetzeAtomar(ordner / dateien::Pfad(teil.name + ".cer"), Zertifikatsbauer::Der(teil.ausweis.zertifikat));
  }
  // An empty list, so that a check finds the certificates not revoked.
  if (sperrliste)
    dateien::ErsetzeAtomar(ordner / "wurzel.crl",
                           zertifikate::Sperrlistenbauer().NaechsteAktualisierung(bis).Baue(wurzel));
  aus << "Schlüssel und Zertifikate zum Ausprobieren liegen in „" << dateien::Utf8(ordner) << "“:\n"
      << "  wurzel.*        die Wurzel; ihr Zertifikat ist die Vertrauensbasis (pruefe --wurzel wurzel.cer)\n"
      << "  codesignatur.*  signiert Pakete (baue --schluessel codesignatur.key --zertifikat "
         "codesignatur.pem)\n"
      << "  zeitstempel.*   stempelt Signaturen (--zeitstempel-schluessel, --zeitstempel-zertifikat)\n"
      << (sperrliste
              ? "  wurzel.crl      die leere Sperrliste der Wurzel, abzulegen unter " + *sperrliste + "\n"
              : "")
      << "Die Dateien *.key sind geheim. Fingerabdruck der Wurzel: "
      << Zertifikatsbauer::Fingerabdruck(wurzel.zertifikat) << "\n";
  return Paketwerkzeug::Erfolg;
}

// ---- baue ----

int Baue(const Befehlsoptionen& zeile, std::ostream& aus, std::ostream& fehler) {
  if (zeile.worte.size() != 2) return Falsch(fehler, "„baue“ braucht ORDNER und PAKET.");
  // Before any file is loaded, so that a missing option is answered with the usage text.
  if (Fehlermeldung falsch = PruefeSignieroptionen(zeile)) return Falsch(fehler, falsch.Text());
  std::string meldung;
  std::optional<Signierer> signierer = LadeSignierer(zeile, meldung);
  if (!signierer) return Gescheitert(fehler, meldung);
  const fs::path paket = dateien::Pfad(zeile.worte[1]);
  // A Fehlermeldung that tests true is a failure; AusOrdner returns an empty one when the package
  // is in place.
  if (Fehlermeldung fehlschlag = Paketbauer::AusOrdner(dateien::Pfad(zeile.worte[0]), paket, *signierer))
    return Gescheitert(fehler, fehlschlag.Text());
  aus << "Paket „" << dateien::Utf8(paket) << "“ gebaut, signiert von „"
      << pakete::Paketsignatur::Herausgeber(signierer->Zertifikat).value_or("") << "“"
      << (signierer->Stempel ? ", mit Zeitstempel" : "") << ".\n";
  return Paketwerkzeug::Erfolg;
}

// ---- veroeffentliche, ziel ----

int SetzeZiel(const fs::path& quelle, const std::string& fassung, std::ostream& aus, std::ostream& fehler) {
  // Shared by the command "ziel" and by --ziel after publishing, so both give the same message and
  // exit code.
  if (Fehlermeldung fehlschlag = Veroeffentlichung::SetzeZiel(quelle, fassung))
    return Gescheitert(fehler, fehlschlag.Text());
  aus << "„" << dateien::Utf8(quelle / "ziel.json") << "“ nennt jetzt die Fassung " << fassung << ".\n";
  return Paketwerkzeug::Erfolg;
}

int Veroeffentliche(const Befehlsoptionen& zeile, std::ostream& aus, std::ostream& fehler) {
  // Decides what the second word means: a folder whose files are laid down one by one, or a
  // finished package.
  const bool einzeln = zeile.Hat("--einzeldateien");
  if (zeile.worte.size() != 2)
    return Falsch(fehler, einzeln ? "„veroeffentliche“ braucht QUELLE und ORDNER."
                                  : "„veroeffentliche“ braucht QUELLE und PAKET.");
  if (!zeile.Hat("--fassung")) return Falsch(fehler, "Es fehlt die Fassung: --fassung FASSUNG.");
  if (!zeile.Hat("--rid")) return Falsch(fehler, "Es fehlt die RID: --rid RID.");
  // Uses the parser's own table, so a signing option added there is noticed here without further
  // change.
  const bool signiert = std::any_of(Signieroptionen.begin(), Signieroptionen.end(),
                                    [&](const Option& o) { return zeile.Hat(o.name); });
  const bool manifestangaben =
      zeile.Hat("--produkt") || zeile.Hat("--mindest-starter") || zeile.Hat("--ohne-stuecke");
  // Such options would have no effect on a package that is already signed; they are refused so
  // that the maker does not believe otherwise.
  if (!einzeln && (signiert || manifestangaben))
    return Falsch(fehler,
                  "Ein fertiges Paket wird so abgelegt, wie es ist: Signier- und Manifestangaben "
                  "gehören nur zu --einzeldateien.");
  if (einzeln && !zeile.Hat("--produkt"))
    return Falsch(fehler, "Es fehlt der Produktname: --produkt PRODUKT.");
  if (einzeln) {
    if (Fehlermeldung falsch = PruefeSignieroptionen(zeile)) return Falsch(fehler, falsch.Text());
  }

  // Filled by position, so the order must follow the fields of Angaben. The version and the RID
  // were checked above and can be dereferenced. The last value is turned round: pieces are wanted
  // unless --ohne-stuecke is there.
  const Veroeffentlichung::Angaben angaben{dateien::Pfad(zeile.worte[0]), *zeile.Wert("--fassung"),
                                           *zeile.Wert("--rid"), zeile.Wert("--datei").value_or(""),
                                           !zeile.Hat("--ohne-stuecke")};
  // Starts as no failure; one of the two branches sets it, and both are judged together below.
  Fehlermeldung fehlschlag;
  if (einzeln) {
    std::string meldung;
    std::optional<Signierer> signierer = LadeSignierer(zeile, meldung);
    if (!signierer) return Gescheitert(fehler, meldung);
    fehlschlag = Veroeffentlichung::Einzeldateien(angaben, dateien::Pfad(zeile.worte[1]), *zeile.Wert("--produkt"),
                                                  zeile.Wert("--mindest-starter"), *signierer);
  } else {
    fehlschlag = Veroeffentlichung::Archiv(angaben, dateien::Pfad(zeile.worte[1]));
  }
  if (fehlschlag) return Gescheitert(fehler, fehlschlag.Text());
  aus << "Fassung " << angaben.Fassung << " für " << angaben.Rid << " liegt in „" << dateien::Utf8(angaben.Quelle)
      << "“" << (einzeln ? ", Datei für Datei" : "") << ".\n";
  // Only once the version has been laid down, so that this run does not point the source at
  // something that failed to arrive. If this step fails, the version stays but the exit code
  // reports the failure.
  if (zeile.Hat("--ziel")) return SetzeZiel(angaben.Quelle, angaben.Fassung, aus, fehler);
  return Paketwerkzeug::Erfolg;
}

int Ziel(const Befehlsoptionen& zeile, std::ostream& aus, std::ostream& fehler) {
  if (zeile.worte.size() != 2) return Falsch(fehler, "„ziel“ braucht QUELLE und FASSUNG.");
  return SetzeZiel(dateien::Pfad(zeile.worte[0]), zeile.worte[1], aus, fehler);
}

// ---- pruefe ----

int Pruefe(const Befehlsoptionen& zeile, std::ostream& aus, std::ostream& fehler) {
  if (zeile.worte.size() != 1) return Falsch(fehler, "„pruefe“ braucht genau ein PAKET.");
  std::optional<pakete::Vertrauen> vertrauen;
  // Named roots take the place of the built-in one; they are not added to it. LadeKette serves
  // here too, so a file may hold several.
  if (zeile.Hat("--wurzel")) {
    std::string meldung;
    std::optional<std::vector<Zertifikat>> wurzeln = LadeKette(zeile, "--wurzel", meldung);
    if (!wurzeln) return Gescheitert(fehler, meldung);
    vertrauen.emplace(std::move(*wurzeln));
  } else {
    // Caught here whatever its kind, while Fuehre turns only some kinds of Fehler into a message.
    try {
      vertrauen.emplace(pakete::Vertrauen::Velmar());
    } catch (const Fehler& f) {
      return Gescheitert(fehler, f.what());
    }
  }
  const pakete::Pruefergebnis ergebnis = pakete::Paketsignatur::Pruefe(dateien::Pfad(zeile.worte[0]), *vertrauen);
  // The five lines are printed for a refused package as well, and a missing value leaves its line
  // empty, so the shape of the report stays the same.
  aus << "Stufe: " << pakete::Name(ergebnis.Stufe) << "\n"
      << "Grund: " << ergebnis.Grund.value_or("") << "\n"
      << "Herausgeber: " << ergebnis.Herausgeber.value_or("") << "\n"
      << "Fingerabdruck: " << ergebnis.Fingerabdruck.value_or("") << "\n"
      << "Signiert: " << (ergebnis.Signiert ? ergebnis.Signiert->ZuIso() : "") << "\n";
  // The exit code carries the verdict, so a script need not read the report.
  return ergebnis.Vertrauenswuerdig() ? Paketwerkzeug::Erfolg : Paketwerkzeug::Misserfolg;
}

// The arrays may differ in length, hence one N for each. The fold appends them from left to right:
// the 7 signing options and the 8 for publishing give 15.
template <std::size_t... N>
std::vector<Option> Verbunden(const std::array<Option, N>&... teile) {
  std::vector<Option> alle;
  (alle.insert(alle.end(), teile.begin(), teile.end()), ...);
  return alle;
}

// One row of the command table: the word, the options Zerlege accepts for it and the function to
// call.
struct Befehl {
  std::string_view name;
  std::vector<Option> optionen;
  // All commands share this signature and return the exit code, which is what lets Fuehre call
  // them alike.
  int (*fuehre)(const Befehlsoptionen&, std::ostream&, std::ostream&);
};

}  // namespace

int Paketwerkzeug::Fuehre(const std::vector<std::string>& argumente, std::ostream& aus,
                          std::ostream& fehler) {
  // The arguments start with the command word, without the program's name. This check also makes
  // front() and subspan(1) below valid.
  if (argumente.empty()) return Falsch(fehler, "Es fehlt der Befehl.");
  const std::string& wort = argumente.front();
  // Answered before the table is searched, so whatever follows the word is not looked at. The
  // usage goes to `aus` here because it was asked for.
  if (wort == "hilfe" || wort == "--hilfe" || wort == "-h" || wort == "--help") {
    aus << Aufruf;
    return Erfolg;
  }
  const std::vector<Befehl> befehle{
      {"schluessel",
       {Option{"--herausgeber"}, Option{"--sperrliste"}, Option{"--wurzel-schluessel"}, Option{"--wurzel-zertifikat"}},
       &LegeSchluesselAn},
      {"baue", Verbunden(Signieroptionen), &Baue},
      {"veroeffentliche", Verbunden(Signieroptionen, Veroeffentlichoptionen), &Veroeffentliche},
      {"ziel", {}, &Ziel},
      {"pruefe", {Option{"--wurzel", true, true}}, &Pruefe},
  };
  const auto befehl =
      std::find_if(befehle.begin(), befehle.end(), [&](const Befehl& b) { return b.name == wort; });
  if (befehl == befehle.end()) return Falsch(fehler, "Den Befehl „" + wort + "“ gibt es nicht.");

  std::string meldung;
  // The command word is left out, so `worte` begins with the command's first operand.
  const std::optional<Befehlsoptionen> zeile =
      Zerlege(std::span(argumente).subspan(1), befehl->optionen, befehl->name, meldung);
  if (!zeile) return Falsch(fehler, meldung);
  try {
    return befehl->fuehre(*zeile, aus, fehler);
  } catch (const Fehler& f) {
    // Disk, access and invalid data errors come from the files the maker named and become a
    // message. Other kinds are passed on to the caller.
    if (!f.IstEinAusgabeOderZugriff() && f.Art() != Fehlerart::UngueltigeDaten) throw;
    return Gescheitert(fehler, f.what());
  }
}

}  // namespace velmar::werkzeug
