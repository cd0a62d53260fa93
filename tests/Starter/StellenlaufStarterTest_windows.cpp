// The launcher's set-up, install and removal on Windows tried at calls that change the
// user's files and registry: the base folder, the shortcuts in the start menu and on
// the desktop, the file types, the "velmar" scheme and the uninstall entry. They run
// as the Wine prefix's one user (Nutzer.h); every try begins from the same old
// state, files copied back and registry keys written back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Nutzer.h"
#include "Plattform/Fehlernaht.h"
#include "Plattform/System.h"
#include "Produktquelle.h"
#include "Starterhilfe.h"
#include "Testhilfe/Stellenlauf.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {
namespace {

namespace fs = std::filesystem;

const Stellenwahl Wahl{.alleBis = 6, .stichproben = 10, .saat = 16, .mitFehlern = true};

class StellenlaufWindows : public testing::Test {
 protected:
  void SetUp() override {
    if (!fehlernaht::Eingebaut()) GTEST_SKIP() << "Ohne Fehlernaht gebaut.";
    if (!Produktquelle::Bereit()) GTEST_SKIP() << "Diese Fassung trägt die Wurzel eines Herstellers.";
    fs::create_directories(tmp_ / "laden");
    fs::copy_file(GebauterStarter(), Download());
    Produktquelle::Veroeffentliche(Quelle(), "1.0.0.0", true);
    const std::string klassen = "Software\\Classes\\";
    bild_.ordner = {Basis(), Bekannt(system::BekannterOrdner::Startmenueprogramme) / "Velmar",
                    Bekannt(system::BekannterOrdner::Desktop) / "Velmar Studio.lnk"};
    bild_.auslassen = {Basis() / "protokoll"};
    bild_.registrierung = {klassen + "velmar", "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmar.studio"};
    for (const char* endung : {"sln", "slnx", "csproj", "vxaml"}) {
      bild_.registrierung.push_back(klassen + "Velmar.Studio." + endung);
      bild_.registrierung.push_back(klassen + "." + endung);
    }
    bild_.ablagen = {{Basis() / "produkte" / "studio", "Velmar.Studio.App.exe"}};
  }

  static fs::path Bekannt(system::BekannterOrdner ordner) { return system::Bekannt(ordner).value_or(fs::path()); }
  fs::path Basis() const { return nutzer_.Basis(); }
  fs::path Starter() const { return nutzer_.Starter(); }
  fs::path Quelle() const { return nutzer_.Quelle(); }
  fs::path Download() const { return tmp_ / "laden" / "velmar.exe"; }

  Laufende Velmar(const fs::path& programm, const std::vector<std::string>& argumente,
                  const fehlernaht::Auftrag& auftrag = {}) const {
    const Lauf lauf = nutzer_.FuehreGetrennt(programm, argumente, fehlernaht::Umgebung(auftrag));
    // Wine lets go of an ended launcher's folders a moment later.
    if (fs::exists(Basis())) WarteBisFrei(Basis());
    return {.code = lauf.Exitcode, .ausgabe = lauf.Ausgabe + lauf.Fehlerausgabe};
  }
  void MussGelingen(const fs::path& programm, const std::vector<std::string>& argumente) const {
    const Laufende ende = Velmar(programm, argumente);
    ASSERT_EQ(ende.code, 0) << ende.ausgabe;
  }

  // The user's files and keys as they are now become the old state of every try.
  Stellenlauf Operation(std::string name, fs::path programm, std::vector<std::string> argumente) {
    vorlage_ = Zustandsbild::Nimm({.registrierung = bild_.registrierung});
    EntferneAlles(tmp_ / "vorlage");
    fs::create_directories(tmp_ / "vorlage");
    for (std::size_t i = 0; i < bild_.ordner.size(); ++i)
      if (fs::exists(bild_.ordner[i]))
        fs::copy(bild_.ordner[i], tmp_ / "vorlage" / std::to_string(i), fs::copy_options::recursive);
    Stellenlauf lauf;
    lauf.name = std::move(name);
    lauf.bild = bild_;
    lauf.vorbereiten = [this] {
      FrischerNutzer::Raeume();
      for (std::size_t i = 0; i < bild_.ordner.size(); ++i)
        if (fs::exists(tmp_ / "vorlage" / std::to_string(i))) {
          fs::create_directories(bild_.ordner[i].parent_path());
          fs::copy(tmp_ / "vorlage" / std::to_string(i), bild_.ordner[i],
                   fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
      StelleRegistrierungHer(vorlage_);
    };
    lauf.ausfuehren = [this, programm, argumente](const fehlernaht::Auftrag& auftrag) {
      return Velmar(programm, argumente, auftrag);
    };
    lauf.darfUebergehen = [](const fehlernaht::Spureintrag& e) { return e.tat == "Entfernen" && IstRest(e.pfad); };
    // The installed launcher, whichever it is, still does its work.
    lauf.zusatz = [this] {
      return StarterLaeuft(Starter(), [this](const std::vector<std::string>& hilfe) {
        const Laufende ende = Velmar(Starter(), hilfe);
        return std::pair{ende.code, ende.ausgabe};
      });
    };
    return lauf;
  }

  TempOrdner tmp_;
  Bildregeln bild_;
  Zustandsbild vorlage_;
  Nutzer nutzer_;
};

TEST_F(StellenlaufWindows, ErstesEinrichten) {
  Erwarte(Durchlaufe(Operation("Windows: erstes Einrichten", Download(), {"--einrichten"}), Wahl));
}

TEST_F(StellenlaufWindows, InstallierenMitVerknuepfungenUndRegistrierung) {
  MussGelingen(Download(), {"--einrichten"});
  Erwarte(Durchlaufe(Operation("Windows: Installieren", Starter(),
                               {"--installiere", "studio", "--desktop", "--quelle", Quelle().string()}),
                     Wahl));
}

TEST_F(StellenlaufWindows, Entfernen) {
  MussGelingen(Download(), {"--einrichten"});
  MussGelingen(Starter(), {"--installiere", "studio", "--desktop", "--quelle", Quelle().string()});
  Erwarte(Durchlaufe(Operation("Windows: Entfernen", Starter(), {"--entferne", "studio"}), Wahl));
}

}  // namespace
}  // namespace velmar::test
