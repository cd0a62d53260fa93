// File-by-file intake through the HTTPS source from a real nginx: several files at
// once over the source's kept connections, with the result, the messages and the
// store afterwards of an intake that takes one file after the other (the folder
// fetch of Quellordner, run beside it as the reference).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/Global.Aktualisierung/Aufnahmehilfe.h"
#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Paketaufnahme.h"
#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"
#include "Plattform/Fehler.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"
#include "tests/Global.Aktualisierung/Vorgaben.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Nginx;
using test::Quelldatei;

constexpr std::size_t Anzahl = 300;

// A product of `Anzahl` files in a few folders, 1 to 24 KiB each; `runde` changes the
// bytes of file `geaendert`.
std::vector<Quelldatei> Dateien(int runde = 1, std::size_t geaendert = Anzahl) {
  std::vector<Quelldatei> dateien{{"App", "#!/bin/sh\nexit 0\n"}};
  for (std::size_t i = 1; i < Anzahl; ++i) {
    std::string inhalt(1024 + (i * 7919) % (23 * 1024), '\0');
    std::uint64_t x = 0x9E3779B97F4A7C15ull ^ i ^ (i == geaendert ? static_cast<std::uint64_t>(runde) << 40 : 0);
    for (char& c : inhalt) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      c = static_cast<char>(x);
    }
    dateien.push_back({"teil" + std::to_string(i % 7) + "/datei" + std::to_string(i) + ".dll", std::move(inhalt)});
  }
  return dateien;
}

// The HTTPS source with a record of its file downloads running at once. The first
// ones wait (at most 10 s) until `treffen` of them run together, so that a source
// used for one file after the other shows as such.
class Beobachtet final : public IQuelle {
 public:
  Beobachtet(const Nginx& server, std::size_t treffen = 1)
      : quelle_(server.Https("/"), HttpsTransport{server.Zertifizierungsstelle()}), treffen_(treffen) {}

  Zielantwort ZielAsync(const std::string& rid, std::stop_token abbruch) override {
    return quelle_.ZielAsync(rid, std::move(abbruch));
  }
  using IQuelle::HolenAsync;
  bool HolenAsync(const std::string& relativ, const fs::path& ziel, std::optional<std::uint64_t> hoechstens,
                  std::stop_token abbruch) override {
    {
      std::unique_lock sperre(sperre_);
      spitze = std::max(spitze, ++laufend_);
      wecker_.notify_all();
      wecker_.wait_for(sperre, 10s, [this] { return spitze >= treffen_; });
    }
    struct Ende {
      Beobachtet& b;
      ~Ende() {
        const std::lock_guard sperre(b.sperre_);
        --b.laufend_;
      }
    } ende{*this};
    return quelle_.HolenAsync(relativ, ziel, hoechstens, std::move(abbruch));
  }
  std::size_t Gleichzeitig() const noexcept override { return quelle_.Gleichzeitig(); }
  bool BerichtAsync(const Starterbericht& bericht, std::stop_token abbruch) override {
    return quelle_.BerichtAsync(bericht, std::move(abbruch));
  }

  std::size_t spitze = 0;  // downloads at once, at most

 private:
  HttpsQuelle quelle_;
  const std::size_t treffen_;
  std::mutex sperre_;
  std::condition_variable wecker_;
  std::size_t laufend_ = 0;
};

// Progress as the intake reports it; a second call while one runs is noted.
struct Fortschritt {
  std::atomic<bool> drin{false};
  bool ueberlappt = false;
  std::int64_t bytes = 0;
  std::size_t dateien = 0;
  std::function<void()> beiJeder;

  Paketaufnahme::Fortschritt Empfaenger() {
    return [this](std::int64_t n) {
      if (drin.exchange(true)) ueberlappt = true;
      bytes += n;
      ++dateien;
      if (beiJeder) beiJeder();
      drin = false;
    };
  }
};

std::vector<std::string> Teilordner(const Ablage& ablage) {
  std::vector<std::string> teil;
  std::error_code fehler;
  for (const auto& eintrag : fs::directory_iterator(ablage.Fassungen(), fehler))
    if (eintrag.path().extension() == ".teil") teil.push_back(eintrag.path().filename().string());
  return teil;
}

class AufnahmeHttps : public ::testing::Test {
 protected:
  // The intake of the reference: one file after the other, copied from the folder.
  std::optional<std::string> NimmNacheinander(const Ablage& ablage, const test::Quellordner::Veroeffentlicht& v) {
    return Paketaufnahme(ablage).AufnehmenEinzelnAsync(v.paket, v.auftrag, quelle_.Holer(), {});
  }
  std::string Sha(const Quelldatei& datei) {
    test::Schreibe(tmp_ / "sha-probe", datei.inhalt);
    return test::Sha256Von(tmp_ / "sha-probe");
  }
  // The requests for files of "dateien/" in the server's log so far.
  std::size_t Dateianfragen(const Nginx& server) {
    std::size_t anzahl = 0;
    for (const auto& datei : fs::directory_iterator(quelle_.Dateien()))
      anzahl += server.Anfragen("/dateien/" + datei.path().filename().string());
    return anzahl;
  }

  test::TempOrdner tmp_;
  test::Quellordner quelle_{tmp_ / "quelle"};
};

TEST_F(AufnahmeHttps, AchtDateienZugleichUeberHoechstensAchtVerbindungenZurSelbenFassung) {
  const std::vector<Quelldatei> dateien = Dateien();
  const auto v = quelle_.Veroeffentliche("1.0.0.0", dateien);
  const Ablage vorbild(test::Vorgaben(tmp_ / "vorbild"));
  ASSERT_EQ(NimmNacheinander(vorbild, v), std::nullopt);

  const Nginx server(quelle_.Ordner());
  const Ablage ablage(test::Vorgaben(tmp_ / "ablage"));
  Fortschritt fortschritt;
  {
    Beobachtet https(server, 8);
    ASSERT_EQ(ablage.AufnehmenAsync(v.paket, v.auftrag, https, {}, fortschritt.Empfaenger()), std::nullopt);
    EXPECT_EQ(https.spitze, 8u);
  }
  EXPECT_EQ(test::Baum(ablage.Fassungsordner("1.0.0.0")), test::Baum(vorbild.Fassungsordner("1.0.0.0")));
  EXPECT_EQ(Teilordner(ablage), std::vector<std::string>{});

  // Each file asked for once, all over the kept connections.
  EXPECT_EQ(server.WarteAufAnfragen(Anzahl), Anzahl);
  EXPECT_EQ(Dateianfragen(server), Anzahl);
  EXPECT_LE(server.Verbindungen(), 8u);
  EXPECT_GE(server.Verbindungen(), 1u);

  // Progress once per file, from the fetching threads but one call at a time.
  std::int64_t gesamt = 0;
  for (const Quelldatei& d : dateien) gesamt += static_cast<std::int64_t>(d.inhalt.size());
  EXPECT_EQ(fortschritt.dateien, Anzahl);
  EXPECT_EQ(fortschritt.bytes, gesamt);
  EXPECT_FALSE(fortschritt.ueberlappt);
}

TEST_F(AufnahmeHttps, EinFehlerUnterVielenMeldetDieErsteFehlerhafteDateiDerReihe) {
  // Faults in the published files; the file `langsam` comes slowly, so that a fault
  // behind it in the manifest is met first.
  struct Fall {
    const char* name;
    std::vector<std::size_t> fehlen, veraendert;
    std::size_t langsam;
  };
  const Fall faelle[] = {
      {"eine fehlt", {150}, {}, Anzahl},
      {"verändert vor fehlend", {250}, {40}, 40},
      {"fehlend vor verändert", {40}, {250}, 40},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    test::TempOrdner ordner;
    test::Quellordner quelle(ordner / "quelle");
    std::vector<Quelldatei> dateien = Dateien();
    if (fall.langsam < Anzahl) dateien[fall.langsam].inhalt.resize(48 * 1024, 'l');
    const auto v = quelle.Veroeffentliche("1.0.0.0", dateien);
    for (const std::size_t i : fall.fehlen) fs::remove(quelle.Dateien() / Sha(dateien[i]));
    for (const std::size_t i : fall.veraendert) {
      std::string anders = dateien[i].inhalt;
      anders[0] = static_cast<char>(anders[0] ^ 1);
      test::Schreibe(quelle.Dateien() / Sha(dateien[i]), anders);
    }
    const Ablage vorbild(test::Vorgaben(ordner / "vorbild"));
    const std::optional<std::string> erwartet =
        Paketaufnahme(vorbild).AufnehmenEinzelnAsync(v.paket, v.auftrag, quelle.Holer(), {});
    ASSERT_TRUE(erwartet);

    const std::string langsam =
        fall.langsam < Anzahl ? "location = /dateien/" + Sha(dateien[fall.langsam]) + " { limit_rate 96k; }\n" : "";
    const Nginx server(quelle.Ordner(), langsam);
    const Ablage ablage(test::Vorgaben(ordner / "ablage"));
    test::Schreibe(ablage.Fassungsordner("0.9.0.0") / "App", "alt");
    const auto vorher = test::Baum(ablage.Ort());
    Beobachtet https(server);
    EXPECT_EQ(ablage.AufnehmenAsync(v.paket, v.auftrag, https, {}), erwartet);
    EXPECT_EQ(test::Baum(ablage.Ort()), vorher);
  }
}

TEST_F(AufnahmeHttps, AbbruchWaehrendDesHolensSchneidetLaufendeDownloadsAbUndLaesstNichts) {
  // File 1 is large and comes slowly; the others are fetched while it arrives.
  std::vector<Quelldatei> dateien = Dateien();
  dateien[1].inhalt.resize(4 * 1024 * 1024, 'g');
  const auto v = quelle_.Veroeffentliche("1.0.0.0", dateien);
  const std::string gross = "/dateien/" + Sha(dateien[1]);
  const Nginx server(quelle_.Ordner(), "location = " + gross + " { limit_rate 512k; }\n");
  const Ablage ablage(test::Vorgaben(tmp_ / "ablage"));

  // The stop comes from the 20th file on, once the large one has begun to arrive.
  std::stop_source abbruch;
  Fortschritt fortschritt;
  std::size_t beimStop = 0;
  const fs::path grosseDatei = ablage.Fassungsordner("1.0.0.0.teil") / "flach" / dateien[1].pfad;
  fortschritt.beiJeder = [&] {
    std::error_code fehler;
    if (beimStop == 0 && fortschritt.dateien >= 20 && fs::file_size(grosseDatei, fehler) > 0 && !fehler) {
      beimStop = fortschritt.dateien;
      abbruch.request_stop();
    }
  };
  Beobachtet https(server);
  try {
    ablage.AufnehmenAsync(v.paket, v.auftrag, https, abbruch.get_token(), fortschritt.Empfaenger());
    ADD_FAILURE() << "kein Abbruch";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Abbruch);
  }
  EXPECT_FALSE(fs::exists(ablage.Fassungsordner("1.0.0.0")));
  EXPECT_EQ(Teilordner(ablage), std::vector<std::string>{});
  // Files that were past their last check when the stop came may still report.
  ASSERT_GE(beimStop, 20u);
  EXPECT_LE(fortschritt.dateien, beimStop + 7u);

  // The large download was cut off, not waited for; no download began after the stop
  // beyond those already running: every request is a file reported, or one of the
  // downloads on the source's connections that the stop cut off. (A worker that
  // reported just as the stop came may have asked for its next file before it saw
  // the stop; that file's download is then one of those cut off.)
  ASSERT_EQ(server.WarteAufAnfragen(1, gross), 1u);
  EXPECT_LT(server.Bytes(gross), dateien[1].inhalt.size());
  EXPECT_LE(Dateianfragen(server), fortschritt.dateien + https.Gleichzeitig());
}

// An update where a file to fetch is missing and a file of the installed version was
// changed in place: the files copied on every core and those fetched after them give
// the message of the first of the two in manifest order, as a walk does.
TEST_F(AufnahmeHttps, BeiKopieUndHolenMeldetDieErsteFehlerhafteDateiDerReihe) {
  const struct {
    std::size_t fehlt, veraendert;
  } faelle[] = {{40, 250}, {250, 40}};
  const std::vector<Quelldatei> eins = Dateien(1, Anzahl);
  const auto v1 = quelle_.Veroeffentliche("1.0.0.0", eins);
  const Nginx server(quelle_.Ordner());
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.fehlt);
    const std::vector<Quelldatei> zwei = Dateien(2, fall.fehlt);
    const auto v2 = quelle_.Veroeffentliche("1.0.0.1", zwei);
    fs::remove(quelle_.Dateien() / Sha(zwei[fall.fehlt]));
    std::vector<std::optional<std::string>> ergebnisse;
    for (const bool nacheinander : {true, false}) {
      const fs::path ort = tmp_ / (nacheinander ? "vorbild" : "ablage");
      test::EntferneAlles(ort);
      const Ablage ablage(test::Vorgaben(ort));
      ASSERT_EQ(NimmNacheinander(ablage, v1), std::nullopt);
      std::string anders = eins[fall.veraendert].inhalt;
      anders[0] = static_cast<char>(anders[0] ^ 1);
      test::Schreibe(ablage.Fassungsordner("1.0.0.0") / eins[fall.veraendert].pfad, anders);
      Beobachtet https(server);
      ergebnisse.push_back(nacheinander ? NimmNacheinander(ablage, v2)
                                        : ablage.AufnehmenAsync(v2.paket, v2.auftrag, https, {}));
    }
    ASSERT_TRUE(ergebnisse[0]);
    EXPECT_NE(ergebnisse[0]->find(zwei[40].pfad), std::string::npos) << *ergebnisse[0];
    EXPECT_EQ(ergebnisse[1], ergebnisse[0]);
  }
}

TEST_F(AufnahmeHttps, EineAktualisierungHoltNurDieGeaenderteDatei) {
  const std::vector<Quelldatei> eins = Dateien(1, 123), zwei = Dateien(2, 123);
  const auto v1 = quelle_.Veroeffentliche("1.0.0.0", eins);
  const auto v2 = quelle_.Veroeffentliche("1.0.0.1", zwei);
  const Ablage vorbild(test::Vorgaben(tmp_ / "vorbild"));
  ASSERT_EQ(NimmNacheinander(vorbild, v1), std::nullopt);
  ASSERT_EQ(NimmNacheinander(vorbild, v2), std::nullopt);

  const Nginx server(quelle_.Ordner());
  const Ablage ablage(test::Vorgaben(tmp_ / "ablage"));
  {
    Beobachtet https(server);
    ASSERT_EQ(ablage.AufnehmenAsync(v1.paket, v1.auftrag, https, {}), std::nullopt);
  }
  ASSERT_EQ(server.WarteAufAnfragen(Anzahl), Anzahl);
  const std::uint64_t bytesVorher = server.Bytes();
  Fortschritt fortschritt;
  {
    Beobachtet https(server);
    ASSERT_EQ(ablage.AufnehmenAsync(v2.paket, v2.auftrag, https, {}, fortschritt.Empfaenger()), std::nullopt);
  }
  // nginx logs a request just after its answer; one more than the one would show too.
  EXPECT_EQ(server.WarteAufAnfragen(Anzahl + 1), Anzahl + 1);
  EXPECT_EQ(server.WarteAufAnfragen(Anzahl + 2, {}, 300ms), Anzahl + 1);
  const std::string geaendert = "/dateien/" + Sha(zwei[123]);
  EXPECT_EQ(server.Anfragen(geaendert), 1u);
  EXPECT_EQ(server.Bytes() - bytesVorher, zwei[123].inhalt.size());
  EXPECT_EQ(fortschritt.dateien, Anzahl);
  EXPECT_EQ(test::Baum(ablage.Fassungsordner("1.0.0.1")), test::Baum(vorbild.Fassungsordner("1.0.0.1")));
}

}  // namespace
}  // namespace velmar::aktualisierung
