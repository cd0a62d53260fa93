// One user of the built launcher for the start tests: home, XDG folders, a folder
// source filled by velmar-paket, and the product's record of its calls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Plattform/Pfadtext.h"
#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Nutzerstand.h"
#include "Plattform/Unterprozess.h"
#include "Produktquelle.h"
#include "Starterhilfe.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using aktualisierung::Stand;

// One user of the launcher: home, XDG folders, a folder source, and the product's
// record of its calls. The pace is shortened through the launcher's test hooks.
class Nutzer {
 public:
  Nutzer() { fs::create_directories(Quelle()); }

  fs::path Basis() const { return Basisordner(heim_.Pfad()); }
  fs::path Quelle() const { return heim_ / "quelle"; }
  fs::path Ablage() const { return Basis() / "produkte" / "studio"; }
  fs::path Protokoll() const { return Basis() / "protokoll" / "starter.log"; }
  fs::path Aufrufdatei() const { return heim_ / "aufrufe"; }
  fs::path Endedatei() const { return heim_ / "ende"; }

  // What every launcher of this user gets on top of the test's environment.
  std::vector<std::pair<std::string, std::string>> Umgebung() const {
    return {{"HOME", dateien::Utf8(heim_.Pfad())},
            {"XDG_DATA_HOME", dateien::Utf8(heim_ / "daten")},
            {"XDG_CONFIG_HOME", dateien::Utf8(heim_ / "konfiguration")},
            {"STUDIO_AUFRUFE", dateien::Utf8(Aufrufdatei())},
            {"STUDIO_ENDE", dateien::Utf8(Endedatei())},
            {"VELMAR_TAKT_MS", "20"},
            {"VELMAR_NEUSTARTABSTAND_MS", "50"},
            {"VELMAR_NEUSTARTPAUSE_MS", "1"}};
  }

  system::Unterprozess Starte(std::vector<std::string> argumente,
                              std::vector<std::pair<std::string, std::string>> dazu = {}) const {
    return StarteProgramm(GebauterStarter(), std::move(argumente), std::move(dazu));
  }
  // The same with another copy of the launcher.
  system::Unterprozess StarteProgramm(const fs::path& programm, std::vector<std::string> argumente,
                                      std::vector<std::pair<std::string, std::string>> dazu = {}) const {
    system::Startauftrag auftrag;
    auftrag.Programm = programm;
    auftrag.Argumente = std::move(argumente);
    auftrag.Umgebung = Umgebung();
    auftrag.Umgebung.insert(auftrag.Umgebung.end(), dazu.begin(), dazu.end());
    auftrag.AusgabeLesen = true;
    return system::Unterprozess::Starte(auftrag, [ausgabe = ausgabe_](std::string zeile) {
      std::lock_guard sperre(ausgabe->mutex);
      ausgabe->text += zeile + "\n";
    });
  }
  // Runs a launcher to its end; -1 when it did not end in time.
  int Fuehre(std::vector<std::string> argumente) const { return FuehreProgramm(GebauterStarter(), std::move(argumente)); }
  int FuehreProgramm(const fs::path& programm, std::vector<std::string> argumente,
                     std::vector<std::pair<std::string, std::string>> dazu = {}) const {
    auto prozess = StarteProgramm(programm, std::move(argumente), std::move(dazu));
    if (!WarteBis([&] { return !prozess.Laeuft(); }, 60s)) return -1;
    return prozess.Exitcode().value_or(-1);
  }
  int StarteStudio(std::vector<std::string> produktArgumente = {}) const {
    std::vector<std::string> argumente{"--starte", "studio", "--quelle", dateien::Utf8(Quelle())};
    if (!produktArgumente.empty()) argumente.push_back("--");
    argumente.insert(argumente.end(), produktArgumente.begin(), produktArgumente.end());
    return Fuehre(argumente);
  }

  // The product's next end: its exit code, and the restart file it leaves.
  void Ende(int code, const std::optional<std::string>& neustart = std::nullopt) const {
    if (neustart) Schreibe(dateien::Pfad(dateien::Utf8(Endedatei()) + ".json"), *neustart);
    // Complete before the product can take it: an empty order would end it with no code.
    SchreibeGanz(Endedatei(), std::to_string(code));
  }
  // A product whose launcher was killed may still wait: it takes one end order and goes.
  void OhneWaisen() const {
    Ende(0);
    if (!WarteBis([&] { return !fs::exists(Endedatei()); }, 500ms)) KeinEnde();
  }
  void KeinEnde() const {
    fs::remove(Endedatei());
    fs::remove(dateien::Pfad(dateien::Utf8(Endedatei()) + ".json"));
  }

  std::vector<std::vector<std::string>> Aufrufe() const { return Produktquelle::Aufrufe(Aufrufdatei()); }
  std::vector<std::string> Meldungen() const {
    std::vector<std::string> texte;
    if (!fs::exists(Protokoll())) return texte;
    for (const auto& eintrag : LiesProtokoll(Lies(Protokoll()))) texte.push_back(eintrag.Text);
    return texte;
  }
  aktualisierung::StandZeiger Zustand() const { return Stand::AusJson(Lies(Ablage() / "stand.json")); }
  std::vector<std::string> Reste() const {
    std::vector<std::string> reste;
    if (!fs::exists(Ablage())) return reste;
    for (const auto& eintrag : fs::directory_iterator(Ablage())) {
      const std::string name = dateien::Utf8(eintrag.path().filename());
      if (name.starts_with("laden-") || name.ends_with(".neu")) reste.push_back(name);
    }
    if (fs::exists(Ablage() / "fassungen"))
      for (const auto& eintrag : fs::directory_iterator(Ablage() / "fassungen"))
        if (dateien::Utf8(eintrag.path().filename()).ends_with(".teil")) reste.push_back(dateien::Utf8(eintrag.path().filename()));
    return reste;
  }

  // 1.0.0.0 installed by a first start, which then runs it.
  void Installiere() const {
    Produktquelle::Veroeffentliche(Quelle(), "1.0.0.0", true);
    Ende(0);
    ASSERT_EQ(StarteStudio(), 0);
    KeinEnde();
    fs::remove(Aufrufdatei());
  }

  // What the launchers wrote to their error streams, for the messages of failed checks.
  std::string Ausgabe() const {
    std::lock_guard sperre(ausgabe_->mutex);
    return ausgabe_->text;
  }

  // A home as many a user's is named: with a blank, umlaut, sharp s and a CJK letter.
  TempOrdner heim_{"Jürgen Groß 漢"};

 private:
  struct Mitschrift {
    std::mutex mutex;
    std::string text;
  };
  std::shared_ptr<Mitschrift> ausgabe_ = std::make_shared<Mitschrift>();
};

class Start : public testing::Test {
 protected:
  void SetUp() override {
    if (!Produktquelle::Bereit()) GTEST_SKIP() << "Diese Fassung trägt die Wurzel eines Herstellers.";
  }
  // On Windows every Nutzer shares the prefix's user: clean before and after.
  FrischerNutzer frisch_;
};

inline std::size_t Zaehle(const std::vector<std::string>& texte, const std::string& text) {
  return static_cast<std::size_t>(std::count(texte.begin(), texte.end(), text));
}

}  // namespace velmar::test
