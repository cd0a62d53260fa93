#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Ablagedateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Zip.h"
#include "Testhilfe/Dateisystem.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::BaueZip;
using test::FuehreOderWirf;
using test::Lies;
using test::Schreibe;
using test::TempOrdner;
using test::Zipeintrag;

// Archives written by Python's zipfile and tarfile, member by member as the case says, so
// that names and kinds no well-behaved tool would write can be made. The code sees the
// package path P, the outside folder A, and helpers for its members.
constexpr const char* ZipVorspann = R"(
import sys, zipfile
P, A = sys.argv[1], sys.argv[2]
z = zipfile.ZipFile(P, 'w')
def datei(name, inhalt=b'boese', modus=0o100644):
    i = zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0))
    i.create_system = 3
    i.external_attr = modus << 16
    z.writestr(i, inhalt)
def ersetze(alt, neu):
    z.close()
    daten = open(P, 'rb').read().replace(alt, neu)
    open(P, 'wb').write(daten)
)";

constexpr const char* TarVorspann = R"(
import io, sys, tarfile
P, A = sys.argv[1], sys.argv[2]
t = tarfile.open(P, 'w:gz', compresslevel=1)
def datei(name, inhalt=b'boese', modus=0o644):
    i = tarfile.TarInfo(name)
    i.size, i.mode = len(inhalt), modus
    t.addfile(i, io.BytesIO(inhalt))
def eintrag(name, typ, ziel=''):
    i = tarfile.TarInfo(name)
    i.type, i.linkname = typ, ziel
    if typ == tarfile.CHRTYPE:
        i.devmajor, i.devminor = 1, 3
    t.addfile(i)
)";

void Python(const char* vorspann, const std::string& faelle, const fs::path& paket, const fs::path& aussen) {
  const std::string skript = std::string(vorspann) + faelle + "\nz.close() if 'z' in globals() else t.close()\n";
  FuehreOderWirf({"python3", "-c", skript, paket.string(), aussen.string()});
}

std::uint32_t Umask() { return test::UmaskJetzt(); }

std::uint32_t Rechte(const fs::path& pfad) {
  const auto angaben = test::Angaben(pfad);
  return angaben ? angaben->modus & 07777 : 0xFFFF;
}

// Every path below the folder, links not followed, with its kind, size and link count;
// the target folder is left out.
std::set<std::string> Baum(const fs::path& wurzel, const fs::path& ausser) {
  std::set<std::string> baum;
  for (auto it = fs::recursive_directory_iterator(wurzel); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == ausser) {
      it.disable_recursion_pending();
      continue;
    }
    const test::Dateiangaben st = test::Angaben(it->path()).value_or(test::Dateiangaben{});
    baum.insert(fs::relative(it->path(), wurzel).string() + " " + std::to_string(st.modus) + " " +
                std::to_string(st.groesse) + " " + std::to_string(st.links));
  }
  return baum;
}

class Entpacken : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(ziel_);
    fs::create_directories(t_ / "pakete");
    Schreibe(aussen_ / "datei", "draußen");
  }

  fs::path Paket(const std::string& name) const { return t_ / "pakete" / name; }

  void LeereZiel() {
    fs::remove_all(ziel_);
    fs::create_directories(ziel_);
  }

  // Expects the unpacking to fail with the kind; nothing outside the target has changed.
  std::string Scheitert(const fs::path& paket, Fehlerart art, const std::string& fall) {
    const std::set<std::string> vorher = Baum(t_.Pfad(), ziel_);
    std::string meldung;
    try {
      EntpackenAsync(paket, ziel_, {});
      ADD_FAILURE() << fall << ": entpackt ohne Fehler";
    } catch (const Fehler& f) {
      EXPECT_EQ(f.Art(), art) << fall << ": " << f.what();
      meldung = f.what();
    }
    EXPECT_EQ(Baum(t_.Pfad(), ziel_), vorher) << fall;
    return meldung;
  }

  TempOrdner t_;
  fs::path ziel_ = t_ / "ziel";
  fs::path aussen_ = t_ / "aussen";
};

TEST_F(Entpacken, ZipWirdAnDenErstenBytesErkanntUndGenauEntpackt) {
  // The file name suggests a tar: only the bytes decide.
  const fs::path paket = Paket("paket.tar.gz");
  BaueZip(paket, {{"app/", ""},
                  {"app/bin/prog", "#!/bin/sh\necho hallo\n"},
                  {"app/lib/ä ö.txt", "umlaut", 0, false},
                  {"leer/", ""},
                  {"./punkt//doppelt/x", "normalisiert"},
                  {"gross", "anfang", 300000}});  // several buffers' worth

  EntpackenAsync(paket, ziel_, {});

  EXPECT_EQ(Lies(ziel_ / "app/bin/prog"), "#!/bin/sh\necho hallo\n");
  EXPECT_EQ(Lies(ziel_ / dateien::Pfad("app/lib/ä ö.txt")), "umlaut");
  EXPECT_TRUE(fs::is_directory(ziel_ / "leer"));
  EXPECT_EQ(Lies(ziel_ / "punkt/doppelt/x"), "normalisiert");
  EXPECT_EQ(Lies(ziel_ / "gross"), "anfang" + std::string(300000, '\0'));
}

TEST_F(Entpacken, InfoZipRechteOhneSetuidUndKeineVerknuepfung) {
  if (system::AufWindows) {
    GTEST_SKIP() << "Windows kennt keine Rechte zum Ausführen, und Wine legt keine symbolischen Links an";
  }
  const fs::path quelle = t_ / "quelle";
  Schreibe(quelle / "prog", "p");
  Schreibe(quelle / "daten", "d");
  Schreibe(quelle / "suid", "s");
  fs::permissions(quelle / "prog", static_cast<fs::perms>(0755));
  fs::permissions(quelle / "daten", static_cast<fs::perms>(0640));
  fs::permissions(quelle / "suid", fs::perms(06755));
  fs::create_symlink(aussen_ / "datei", quelle / "link");
  const fs::path paket = Paket("paket.zip");
  FuehreOderWirf({"zip", "-q", "-r", "-y", paket.string(), "."}, quelle);

  const std::set<std::string> vorher = Baum(t_.Pfad(), ziel_);
  EntpackenAsync(paket, ziel_, {});

  const std::uint32_t maske = Umask();
  EXPECT_EQ(Rechte(ziel_ / "prog"), 0755 & ~maske);
  EXPECT_EQ(Rechte(ziel_ / "daten"), 0640 & ~maske);
  EXPECT_EQ(Rechte(ziel_ / "suid"), 0755 & ~maske);
  // Info-ZIP stored the link as a link; it comes out as a file holding the link's text.
  EXPECT_EQ(fs::symlink_status(ziel_ / "link").type(), fs::file_type::regular);
  EXPECT_EQ(Lies(ziel_ / "link"), (aussen_ / "datei").string());
  EXPECT_EQ(Baum(t_.Pfad(), ziel_), vorher);
}

TEST_F(Entpacken, ZipRechteAusDenAttributen) {
  struct Fall {
    const char* name;
    const char* modus;  // the external attributes' file mode, as Python writes it
    std::uint32_t erwartet;    // before the umask
    fs::file_type art;
  };
  const std::vector<Fall> faelle = {
      {"alle_sonderbits", "0o107777", 0777, fs::file_type::regular},
      {"unlesbar", "0o100000", 0400, fs::file_type::regular},
      {"geraet", "0o020600", 0666, fs::file_type::regular},  // a device's type bits count for nothing
      {"fifo", "0o010600", 0666, fs::file_type::regular},
      {"ordner/", "0o041000", 0700, fs::file_type::directory},
  };
  std::string code;
  for (const Fall& fall : faelle) code += "datei('" + std::string(fall.name) + "', b'', " + fall.modus + ")\n";
  const fs::path paket = Paket("rechte.zip");
  Python(ZipVorspann, code, paket, aussen_);

  EntpackenAsync(paket, ziel_, {});

  const std::uint32_t maske = Umask();
  for (const Fall& fall : faelle) {
    EXPECT_EQ(fs::symlink_status(ziel_ / fall.name).type(), fall.art) << fall.name;
    if (!system::AufWindows) {  // bits Windows does not keep
      EXPECT_EQ(Rechte(ziel_ / fall.name), fall.erwartet & ~maske) << fall.name;
    }
  }
}

TEST_F(Entpacken, TarGzVonGnuTarMitVerknuepfungenInnen) {
  if (system::AufWindows) {
    GTEST_SKIP() << "Wine legt keine symbolischen Links an, und Windows kennt keine Rechte zum Ausführen";
  }
  const fs::path quelle = t_ / "quelle";
  Schreibe(quelle / "app/prog", "programm");
  Schreibe(quelle / "app/lib/libx.so.1", "bibliothek");
  fs::create_directories(quelle / "app/leer");
  fs::create_symlink("libx.so.1", quelle / "app/lib/libx.so");
  fs::create_directory_symlink("app", quelle / "aktuell");
  fs::create_hard_link(quelle / "app/prog", quelle / "app/prog2");
  fs::permissions(quelle / "app/prog", fs::perms(04755));
  Schreibe(quelle / "app/unlesbar", "u");
  fs::permissions(quelle / "app/unlesbar", fs::perms::none);
  const fs::path paket = Paket("paket.tgz");
  // The link to "app" is listed before the folder it points to.
  FuehreOderWirf({"tar", "czf", paket.string(), "aktuell", "app"}, quelle);

  const std::set<std::string> vorher = Baum(t_.Pfad(), ziel_);
  EntpackenAsync(paket, ziel_, {});

  EXPECT_EQ(Lies(ziel_ / "app/prog"), "programm");
  EXPECT_EQ(Lies(ziel_ / "app/lib/libx.so"), "bibliothek");
  EXPECT_EQ(fs::read_symlink(ziel_ / "app/lib/libx.so"), "libx.so.1");
  EXPECT_EQ(fs::read_symlink(ziel_ / "aktuell"), "app");
  EXPECT_TRUE(fs::is_directory(ziel_ / "app/leer"));
  EXPECT_TRUE(fs::equivalent(ziel_ / "app/prog", ziel_ / "app/prog2"));
  const std::uint32_t maske = Umask();
  EXPECT_EQ(Rechte(ziel_ / "app/prog"), 0755 & ~maske);
  EXPECT_EQ(Rechte(ziel_ / "app/unlesbar"), 0400 & ~maske);
  EXPECT_EQ(Baum(t_.Pfad(), ziel_), vorher);
}

TEST_F(Entpacken, ZipEintraegeDieHinausfuehrenOderUeberschreibenScheitern) {
  struct Fall {
    const char* name;
    std::string code;
    Fehlerart art = Fehlerart::EinAusgabe;
    std::function<void(const fs::path& ziel, const fs::path& aussen)> vorher = {};
    const char* unveraendert = nullptr;  // a file in the target that keeps its content "alt"
  };
  std::vector<Fall> faelle = {
      {"../x", "datei('../x')"},
      {"absoluter Name", "datei(A + '/absolut')"},
      {"a/../../x", "datei('a/../../x')"},
      {"kein UTF-8", "datei('xQQ')\nersetze(b'xQQ', b'x\\xff\\xfe')"},
      {"doppelter Name", "datei('a', b'1')\ndatei('a', b'2')", Fehlerart::UngueltigeDaten},
      {"gleich nach Normalisierung", "datei('a/b', b'1')\ndatei('a//b', b'2')"},
      {"Datei schon da", "datei('a', b'neu')", Fehlerart::EinAusgabe,
       [](const fs::path& ziel, const fs::path&) { Schreibe(ziel / "a", "alt"); }, "a"},
      {"falsche Prüfsumme", "datei('m', b'geheim', 0o100644)\nersetze(b'geheim', b'GEHEIM')",
       Fehlerart::UngueltigeDaten},
  };
  if (system::AufWindows) {
    // Names that Windows reads as more than one name: an absolute path, separators of
    // its own, a stream of a file.
    // (The outside folder as Windows names it: A is the host's name of it.)
    faelle.insert(faelle.end(), {{"Laufwerk", "datei(r'" + dateien::Utf8(aussen_ / "absolut") + "')"},
                                 {"..\\x", "datei('..\\\\x')"},
                                 {"a\\..\\..\\x", "datei('a\\\\..\\\\..\\\\x')"},
                                 {"Datenstrom", "datei('a', b'1')\ndatei('a:versteckt', b'2')"}});
  } else {
    // Wine makes no links (its CreateSymbolicLinkW reports success and leaves nothing).
    faelle.push_back({"durch eine Verknüpfung im Ziel", "datei('l/x')", Fehlerart::EinAusgabe,
                      [](const fs::path& ziel, const fs::path& aussen) {
                        fs::create_directory_symlink(aussen, ziel / "l");
                      }});
  }
  for (const Fall& fall : faelle) {
    LeereZiel();
    if (fall.vorher) fall.vorher(ziel_, aussen_);
    const fs::path paket = Paket("boese.zip");
    Python(ZipVorspann, fall.code, paket, aussen_);
    Scheitert(paket, fall.art, fall.name);
    if (fall.unveraendert) {
      EXPECT_EQ(Lies(ziel_ / fall.unveraendert), "alt") << fall.name;
    }
  }
}

TEST_F(Entpacken, TarEintraegeDieHinausfuehrenScheitern) {
  struct Fall {
    const char* name;
    std::string code;
  };
  std::vector<Fall> faelle = {
      {"Verknüpfung nach draußen, Datei hindurch",
       "eintrag('l', tarfile.SYMTYPE, A)\ndatei('l/boese')"},
      {"Verknüpfung mit .., Datei hindurch", "eintrag('l', tarfile.SYMTYPE, '../aussen')\ndatei('l/boese')"},
      {"Kette über ..", "eintrag('a', tarfile.SYMTYPE, 'b')\neintrag('b', tarfile.SYMTYPE, 'c/..')"},
      {"harte Verknüpfung nach draußen", "eintrag('h', tarfile.LNKTYPE, A + '/datei')"},
      {"harte Verknüpfung mit ..", "eintrag('h', tarfile.LNKTYPE, '../aussen/datei')"},
      {"harte Verknüpfung auf nichts Entpacktes", "eintrag('h', tarfile.LNKTYPE, 'nie')"},
      {"harte Verknüpfung auf eine Verknüpfung",
       "datei('d')\neintrag('s', tarfile.SYMTYPE, 'd')\neintrag('h', tarfile.LNKTYPE, 's')"},
      {"FIFO", "eintrag('f', tarfile.FIFOTYPE)"},
      {"Gerät", "eintrag('g', tarfile.CHRTYPE)"},
      {"../x", "datei('../x')"},
      {"absoluter Name", "datei(A + '/absolut')"},
      {"doppelter Name", "datei('a', b'1')\ndatei('a', b'2')"},
  };
  if (!system::AufWindows) {
    // Links are made last, so the file made the folder "l" and the link finds its name
    // taken. Wine makes no links at all (its CreateSymbolicLinkW reports success and
    // leaves nothing), so there this case cannot fail.
    faelle.push_back({"Datei durch eine erlaubte Verknüpfung", "eintrag('l', tarfile.SYMTYPE, 'sub')\ndatei('l/boese')"});
  } else {
    // A link target or name that climbs with Windows' own separator.
    faelle.insert(faelle.end(), {{"Verknüpfung mit ..\\", "eintrag('l', tarfile.SYMTYPE, '..\\\\aussen')"},
                                 {"harte Verknüpfung mit ..\\", "eintrag('h', tarfile.LNKTYPE, '..\\\\aussen\\\\datei')"},
                                 {"..\\x", "datei('..\\\\x')"}});
  }
  for (const Fall& fall : faelle) {
    LeereZiel();
    const fs::path paket = Paket("boese.tgz");
    Python(TarVorspann, fall.code, paket, aussen_);
    Scheitert(paket, Fehlerart::EinAusgabe, fall.name);
  }
}

TEST_F(Entpacken, ArtUndBeschaedigteArchive) {
  const fs::path quelle = t_ / "quelle";
  Schreibe(quelle / "a", std::string(200000, 'a') + "ende");
  FuehreOderWirf({"tar", "cf", Paket("roh.tar").string(), "a"}, quelle);
  FuehreOderWirf({"tar", "czf", Paket("ganz.tgz").string(), "a"}, quelle);
  const std::string tgz = Lies(Paket("ganz.tgz"));
  Schreibe(Paket("halb.tgz"), tgz.substr(0, tgz.size() / 2));
  BaueZip(Paket("ganz.zip"), {{"a", "inhalt"}});
  const std::string zip = Lies(Paket("ganz.zip"));
  Schreibe(Paket("halb.zip"), zip.substr(0, zip.size() - 10));  // the central directory cut short
  FuehreOderWirf({"sh", "-c", "echo kein tar | gzip > \"$1\"", "sh", Paket("text.gz").string()});

  struct Fall {
    std::string datei;
    std::string inhalt;  // written when the file is not made above
    Fehlerart art;
    bool wederNoch = false;
  };
  const std::vector<Fall> faelle = {
      {"leer", "", Fehlerart::EinAusgabe},
      {"einbyte", "P", Fehlerart::EinAusgabe},
      {"roh.tar", "", Fehlerart::UngueltigeDaten, true},
      {"text", "hallo", Fehlerart::UngueltigeDaten, true},
      {"pk", "PK und nichts weiter", Fehlerart::UngueltigeDaten},
      {"gzkopf", "\x1f\x8b kein gzip", Fehlerart::UngueltigeDaten},
      {"text.gz", "", Fehlerart::UngueltigeDaten},
      {"halb.tgz", "", Fehlerart::UngueltigeDaten},
      {"halb.zip", "", Fehlerart::UngueltigeDaten},
  };
  for (const Fall& fall : faelle) {
    if (!fs::exists(Paket(fall.datei))) Schreibe(Paket(fall.datei), fall.inhalt);
    LeereZiel();
    const std::string meldung = Scheitert(Paket(fall.datei), fall.art, fall.datei);
    EXPECT_EQ(meldung == "Weder zip noch tar.gz.", fall.wederNoch) << fall.datei << ": " << meldung;
  }
}

TEST_F(Entpacken, AbbruchVorUndMittenImEintrag) {
  constexpr std::uint64_t Gross = 64 << 20;
  BaueZip(Paket("gross.zip"), {{"gross", "", Gross}});
  Python(TarVorspann, "datei('gross', bytes(" + std::to_string(Gross) + "))", Paket("gross.tgz"), aussen_);

  for (const char* name : {"gross.zip", "gross.tgz"}) {
    LeereZiel();
    std::stop_source vorab;
    vorab.request_stop();
    try {
      EntpackenAsync(Paket(name), ziel_, vorab.get_token());
      ADD_FAILURE() << name << ": nicht abgebrochen";
    } catch (const Fehler& f) {
      EXPECT_EQ(f.Art(), Fehlerart::Abbruch) << name;
    }
    EXPECT_TRUE(fs::is_empty(ziel_)) << name;

    // Cancelled as soon as the member's file appears: it stays incomplete. Its own
    // loop of short pauses, as WarteBis's grow to 20 ms: the cancellation must come
    // while the member is still being written.
    std::stop_source quelle;
    std::jthread waechter([&] {
      const auto schluss = std::chrono::steady_clock::now() + 60s;
      while (!fs::exists(ziel_ / "gross") && std::chrono::steady_clock::now() < schluss)
        std::this_thread::sleep_for(100us);
      quelle.request_stop();
    });
    try {
      EntpackenAsync(Paket(name), ziel_, quelle.get_token());
      ADD_FAILURE() << name << ": nicht abgebrochen";
    } catch (const Fehler& f) {
      EXPECT_EQ(f.Art(), Fehlerart::Abbruch) << name;
    }
    waechter.join();
    EXPECT_LT(fs::file_size(ziel_ / "gross"), Gross) << name;
  }
}

// ---- Moving a version folder into place ----

class Verschieben : public ::testing::Test {
 protected:
  void SetUp() override { Schreibe(von_ / "app", "programm"); }

  TempOrdner t_;
  fs::path von_ = t_ / "fassungen/1.0.0.0.teil/flach";
  fs::path nach_ = t_ / "fassungen/spaeter/1.0.0.0";
};

TEST_F(Verschieben, GelingtNachVoruebergehendenFehlern) {
  // The target's folder appears only after the second pause. A time on purpose: a
  // failed attempt leaves no trace to wait for, and the pauses between attempts are
  // the behaviour under test (100 ms each, the folder after 250 ms).
  std::jthread helfer([&] {
    std::this_thread::sleep_for(250ms);
    fs::create_directories(nach_.parent_path());
  });
  VerschiebeAsync(von_, nach_, {}, 10, 100ms);
  helfer.join();
  EXPECT_EQ(Lies(nach_ / "app"), "programm");
  EXPECT_FALSE(fs::exists(von_));
}

TEST_F(Verschieben, DerLetzteFehlerNachAllenVersuchen) {
  const auto anfang = std::chrono::steady_clock::now();
  try {
    VerschiebeAsync(von_, nach_, {}, 3, 30ms);
    ADD_FAILURE() << "verschoben";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::EinAusgabe) << f.what();
  }
  EXPECT_GE(std::chrono::steady_clock::now() - anfang, 60ms) << "two pauses between three attempts";
  EXPECT_EQ(Lies(von_ / "app"), "programm");
}

TEST_F(Verschieben, SofortGemeldetWasKeinWartenBehebt) {
  struct Fall {
    const char* name;
    fs::path nach;
    Fehlerart art;
  };
  fs::create_directories(nach_);  // an empty folder is never replaced
  const std::vector<Fall> faelle = {
      {"Ziel schon da", nach_, Fehlerart::EinAusgabe},
      {"in sich selbst", von_ / "innen", Fehlerart::UngueltigeOperation},
  };
  for (const Fall& fall : faelle) {
    const auto anfang = std::chrono::steady_clock::now();
    try {
      VerschiebeAsync(von_, fall.nach, {}, 2, 30s);
      ADD_FAILURE() << fall.name << ": verschoben";
    } catch (const Fehler& f) {
      EXPECT_EQ(f.Art(), fall.art) << fall.name << ": " << f.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - anfang, 10s) << fall.name << ": waited";
    EXPECT_EQ(Lies(von_ / "app"), "programm") << fall.name;
  }
  EXPECT_TRUE(fs::is_empty(nach_));
}

TEST_F(Verschieben, AbbruchBeendetDiePauseSofort) {
  // Nothing on both systems shows that the pause has begun (Testhilfe/Faden.h does on
  // Linux): a pause lets the cancellation come inside it as a rule, and one that comes
  // first ends the move the same way, so the pause never decides the outcome.
  std::stop_source quelle;
  std::jthread abbrecher([&] {
    std::this_thread::sleep_for(50ms);
    quelle.request_stop();
  });
  const auto anfang = std::chrono::steady_clock::now();
  try {
    VerschiebeAsync(von_, nach_, quelle.get_token(), 2, std::chrono::hours(1));
    ADD_FAILURE() << "verschoben";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Abbruch) << f.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - anfang, 30s);
}

}  // namespace
}  // namespace velmar::aktualisierung
