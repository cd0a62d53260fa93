// The launcher's long commands tried at every call that changes the user's files: the
// set-up (first, and over an older launcher), the install (with a source to
// remember, its desktop entries, MIME package, icon and the version's intake and
// switch), the removal and the switch before a start. Each runs as the built launcher
// does for a user, crashed or failed at call k by the fault seam; the user's home must
// keep the promise of Testhilfe/Zustandsbild.h, and the launcher must still run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>
#include <string>
#include <utility>
#include <vector>

#include "Plattform/Fehlernaht.h"
#include "Plattform/Pfadtext.h"
#include "Nutzer.h"
#include "Produktquelle.h"
#include "Starterhilfe.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Stellenlauf.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

const Stellenwahl Wahl{.alleBis = 15, .stichproben = 10, .saat = 16, .mitFehlern = true};

class StellenlaufStarter : public testing::Test {
 protected:
  void SetUp() override {
    if (!fehlernaht::Eingebaut()) GTEST_SKIP() << "Ohne Fehlernaht gebaut.";
    if (!Produktquelle::Bereit()) GTEST_SKIP() << "Diese Fassung trägt die Wurzel eines Herstellers.";
    // Launchers without their debug information: the same program at a twentieth of
    // its size, copied hundreds of times here. Two that differ, as an older and a newer.
    fs::create_directories(tmp_ / "laden");
    FuehreOderWirf({"strip", "--strip-debug", "-o", Download().string(), GebauterStarter().string()});
    FuehreOderWirf({"strip", "--strip-all", "-o", (tmp_ / "aelter").string(), GebauterStarter().string()});
    // What else the user has, which no command may touch.
    Schreibe(nutzer_.Konfiguration() / "mimeapps.list", "[Default Applications]\ntext/html=firefox.desktop\n");
    Schreibe(nutzer_.Daten() / "applications" / "fremd.desktop", "[Desktop Entry]\nName=Fremd\n");
    Schreibe(nutzer_.Basis() / "produkte" / "andere" / "stand.json", "{}");
    Produktquelle::Veroeffentliche(nutzer_.Quelle(), "1.0.0.0", true);
  }

  fs::path Download() const { return tmp_ / "laden" / "velmar"; }

  Laufende Velmar(const fs::path& programm, const std::vector<std::string>& argumente,
                  const fehlernaht::Auftrag& auftrag = {}) const {
    // The product ends at once whenever a command starts it.
    nutzer_.Ende(0);
    const Lauf lauf = nutzer_.FuehreGetrennt(programm, argumente, fehlernaht::Umgebung(auftrag));
    return {.code = lauf.Exitcode, .ausgabe = lauf.Ausgabe + lauf.Fehlerausgabe};
  }
  void MussGelingen(const fs::path& programm, const std::vector<std::string>& argumente) const {
    const Laufende ende = Velmar(programm, argumente);
    ASSERT_EQ(ende.code, 0) << ende.ausgabe;
  }

  // The user's home as it is now becomes the old state of every try.
  void MerkeVorlage() const {
    EntferneAlles(tmp_ / "vorlage");
    fs::copy(nutzer_.Heim(), tmp_ / "vorlage", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  Stellenlauf Operation(std::string name, fs::path programm, std::vector<std::string> argumente) const {
    MerkeVorlage();
    Stellenlauf lauf;
    lauf.name = std::move(name);
    lauf.bild = {.ordner = {nutzer_.Heim()},
                 .auslassen = {nutzer_.Basis() / "protokoll"},
                 .ablagen = {{nutzer_.Ablage(), "Velmar.Studio.App"}}};
    lauf.vorbereiten = [this] {
      EntferneAlles(nutzer_.Heim());
      fs::copy(tmp_ / "vorlage", nutzer_.Heim(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    };
    lauf.ausfuehren = [this, programm, argumente](const fehlernaht::Auftrag& auftrag) {
      return Velmar(programm, argumente, auftrag);
    };
    // What a broken-off command may leave for the next one: its temporary files and folders.
    lauf.darfUebergehen = [](const fehlernaht::Spureintrag& e) { return e.tat == "Entfernen" && IstRest(e.pfad); };
    // The installed launcher, whichever it is, still does its work.
    lauf.zusatz = [this] {
      return StarterLaeuft(nutzer_.Starter(), [this](const std::vector<std::string>& hilfe) {
        const Laufende ende = Velmar(nutzer_.Starter(), hilfe);
        return std::pair{ende.code, ende.ausgabe};
      });
    };
    return lauf;
  }

  // Another command of the installed launcher, as the next run.
  // The desktop's caches (update-mime-database, update-desktop-database) hold what
  // was registered before, whoever registered it.
  Folgebefehl Folge(std::string name, std::vector<std::string> argumente) const {
    const std::string mime = dateien::Utf8(nutzer_.Daten() / "mime");
    const std::string pakete = dateien::Utf8(nutzer_.Daten() / "mime" / "packages");
    const std::string zuordnungen = dateien::Utf8(nutzer_.Daten() / "applications" / "mimeinfo.cache");
    return {std::move(name), [this, argumente] { return Velmar(nutzer_.Starter(), argumente); },
            [=](std::string_view eintrag) {
              return (eintrag.starts_with(mime) && !eintrag.starts_with(pakete)) || eintrag == zuordnungen;
            }};
  }

  // A launcher that supervises the product while the operation runs, with an end
  // order of its own; stopped before the next try begins.
  void StarteLaufenden() {
    BeendeLaufenden();
    fs::remove(tmp_ / "aufrufe-laufend");
    const std::vector<std::string> umgebung = nutzer_.Umgebungszeilen(
        {{"STUDIO_AUFRUFE", (tmp_ / "aufrufe-laufend").string()}, {"STUDIO_ENDE", (tmp_ / "ende-laufend").string()}});
    laufend_ = std::make_unique<Kind>(
        Aufruf{.argumente = {nutzer_.Starter().string(), "--starte", "studio"}, .umgebung = umgebung});
    ASSERT_TRUE(WarteBis([&] { return fs::exists(tmp_ / "aufrufe-laufend"); }));
  }
  void BeendeLaufenden() {
    if (!laufend_) return;
    SchreibeGanz(tmp_ / "ende-laufend", "0");
    laufend_->Warte();
    laufend_.reset();
    fs::remove(tmp_ / "ende-laufend");
  }

  TempOrdner tmp_;
  // A desktop session's user, its preload given a short time at a start's end.
  Nutzer nutzer_{{.Laufzeitordner = true, .Umgebung = {{"VELMAR_VORLADEFRIST_MS", "2000"}}}};
  std::unique_ptr<Kind> laufend_;
};

TEST_F(StellenlaufStarter, ErstesEinrichten) {
  Erwarte(Durchlaufe(Operation("Erstes Einrichten", Download(), {"--einrichten"}), Wahl));
}

// A "mimeapps.list" kept with the user's dotfiles and linked into place: the link
// stays a link, its target gets the handler and keeps its mode.
TEST_F(StellenlaufStarter, EinrichtenMitVerlinkterMimeapps) {
  const fs::path liste = nutzer_.Konfiguration() / "mimeapps.list";
  Schreibe(nutzer_.Heim() / "dotfiles" / "mimeapps.list", Lies(liste));
  fs::permissions(nutzer_.Heim() / "dotfiles" / "mimeapps.list", fs::perms::owner_read | fs::perms::owner_write);
  fs::remove(liste);
  fs::create_symlink("../dotfiles/mimeapps.list", liste);
  Stellenbericht bericht = Durchlaufe(Operation("Einrichten mit verlinkter mimeapps.list", Download(), {"--einrichten"}), Wahl);
  // The runner holds every try to the undisturbed run; what that run leaves is judged here.
  const fs::path ziel = nutzer_.Heim() / "dotfiles" / "mimeapps.list";
  if (!fs::is_symlink(liste)) bericht.befunde.push_back("„mimeapps.list“ ist kein Link mehr");
  if (Lies(ziel).find("x-scheme-handler/velmar=velmar-starter.desktop") == std::string::npos)
    bericht.befunde.push_back("das Ziel des Links kennt den Starter nicht: " + Lies(ziel));
  if ((fs::status(ziel).permissions() & fs::perms::all) != (fs::perms::owner_read | fs::perms::owner_write))
    bericht.befunde.push_back("das Ziel des Links hat andere Rechte als 600");
  Erwarte(bericht);
}

TEST_F(StellenlaufStarter, EinrichtenUeberEinenAelterenStarter) {
  MussGelingen(tmp_ / "aelter", {"--einrichten"});
  Erwarte(Durchlaufe(Operation("Einrichten über einen älteren Starter", Download(), {"--einrichten"}), Wahl));
}

TEST_F(StellenlaufStarter, EinrichtenUeberEinenLaufendenStarter) {
  MussGelingen(tmp_ / "aelter", {"--einrichten"});
  MussGelingen(nutzer_.Starter(), {"--installiere", "studio", "--quelle", nutzer_.Quelle().string()});
  Stellenlauf lauf = Operation("Einrichten über einen laufenden Starter", Download(), {"--einrichten"});
  const auto vorbereiten = lauf.vorbereiten;
  lauf.vorbereiten = [&, vorbereiten] {
    BeendeLaufenden();
    vorbereiten();
    StarteLaufenden();
  };
  // Every try starts a supervising launcher first: the crashes and a full disk.
  Erwarte(Durchlaufe(lauf, {.alleBis = 12, .stichproben = 4, .saat = 16, .mitFehlern = true,
                            .fehler = {fehlernaht::Ausgang::Voll}}));
  BeendeLaufenden();
}

// After a broken install the user may as well start the product, or remove it.
TEST_F(StellenlaufStarter, InstallierenMitQuelle) {
  MussGelingen(Download(), {"--einrichten"});
  Stellenlauf lauf = Operation("Installieren mit Quelle", nutzer_.Starter(),
                               {"--installiere", "studio", "--quelle", nutzer_.Quelle().string()});
  lauf.andere = {Folge("Starten", {"--starte", "studio", "--quelle", nutzer_.Quelle().string()}),
                 Folge("Entfernen", {"--entferne", "studio"})};
  Erwarte(Durchlaufe(lauf, Wahl));
}

// After a broken removal the user may as well install the product again.
TEST_F(StellenlaufStarter, Entfernen) {
  MussGelingen(Download(), {"--einrichten"});
  MussGelingen(nutzer_.Starter(), {"--installiere", "studio", "--quelle", nutzer_.Quelle().string()});
  Stellenlauf lauf = Operation("Entfernen", nutzer_.Starter(), {"--entferne", "studio"});
  lauf.andere = {Folge("Installieren", {"--installiere", "studio", "--quelle", nutzer_.Quelle().string()})};
  Erwarte(Durchlaufe(lauf, Wahl));
}

TEST_F(StellenlaufStarter, UmschaltenVorDemStart) {
  MussGelingen(Download(), {"--einrichten"});
  MussGelingen(nutzer_.Starter(), {"--installiere", "studio", "--quelle", nutzer_.Quelle().string()});
  // 2.0.0.0 comes into the store by the preload of a start; the next start switches.
  Produktquelle::Veroeffentliche(nutzer_.Quelle(), "2.0.0.0", true);
  MussGelingen(nutzer_.Starter(), {"--starte", "studio"});
  ASSERT_TRUE(fs::exists(nutzer_.Ablage() / "fassungen" / "2.0.0.0" / "Velmar.Studio.App"));
  Stellenlauf lauf = Operation("Umschalten vor dem Start", nutzer_.Starter(), {"--starte", "studio"});
  // A switch that cannot be written waits for the next start, and the installed version
  // runs meanwhile (reported, exit code 0): any failing call of the switch (its locks,
  // the state, the icon) may be left to later; the next run must then have switched.
  lauf.darfUebergehen = [this, rest = lauf.darfUebergehen](const fehlernaht::Spureintrag& e) {
    // A write names its file as its message does: in quotation marks.
    std::string_view text = e.pfad;
    if (text.starts_with("„") && text.ends_with("“")) text = text.substr(3, text.size() - 6);
    const fs::path pfad(text);
    const auto unter = [&](const fs::path& ordner) {
      const auto [o, p] = std::mismatch(ordner.begin(), ordner.end(), pfad.begin(), pfad.end());
      return o == ordner.end();
    };
    return rest(e) || pfad == nutzer_.Basis() || unter(nutzer_.Basis() / "sperren") ||
           unter(nutzer_.Basis() / "symbole") || unter(nutzer_.Ablage());
  };
  Erwarte(Durchlaufe(lauf, Wahl));
}

// The runner proves itself: with every rename that replaces a file turned into a copy
// in place (the test switch of the fault seam), a crash while the launcher is written
// must show up as the torn launcher, at the very call that writes it.
TEST_F(StellenlaufStarter, FindetDenNichtAtomarenErsatzDesStarters) {
  MussGelingen(tmp_ / "aelter", {"--einrichten"});
  Stellenlauf lauf = Operation("Einrichten, nicht atomar", Download(), {"--einrichten"});
  lauf.ausfuehren = [this](fehlernaht::Auftrag auftrag) {
    auftrag.nichtAtomar = true;
    return Velmar(Download(), {"--einrichten"}, auftrag);
  };
  const Stellenbericht bericht = Durchlaufe(lauf, {.alleBis = 1000, .stichproben = 0, .saat = 0, .mitFehlern = false, .fehler = {}, .ohneObergrenze = true});
  const std::string starter = nutzer_.Starter().string();
  const auto zerrissen = std::find_if(bericht.befunde.begin(), bericht.befunde.end(), [&](const std::string& befund) {
    return befund.find("(Schreiben „" + starter + "“), absturz: „" + starter + "“ hält") != std::string::npos;
  });
  EXPECT_NE(zerrissen, bericht.befunde.end()) << ::testing::PrintToString(bericht.befunde);
  const auto laeuftNicht = std::find_if(bericht.befunde.begin(), bericht.befunde.end(), [&](const std::string& befund) {
    return befund.find("(Schreiben „" + starter + "“), absturz: der eingerichtete Starter läuft nicht") != std::string::npos;
  });
  EXPECT_NE(laeuftNicht, bericht.befunde.end()) << ::testing::PrintToString(bericht.befunde);
}

}  // namespace
}  // namespace velmar::test
