/*
 * Writes keys and values through Schluessel and reads them back, both through the handle and as
 * the text that Registrierungsinhalt makes of a whole subtree. The writing cases stay below a
 * Registrierungsbaum, while the machine case only reads and expects its one write to be refused.
 * Benutzer and Unter create a key that is not there; the FallsDa variants report it as an empty
 * result instead, which is how the cases tell whether a key exists.
 */
#include "Plattform/Registrierung.h"

#include <gtest/gtest.h>

#include "Plattform/Fehler.h"
#include "Testhilfe/Registrierungsbaum.h"

namespace velmar::registrierung {
namespace {

using test::Registrierungsbaum;
using test::Registrierungsinhalt;

TEST(Registrierung, WerteJederArtLesenSichZurueck) {
  Registrierungsbaum baum;
  const Schluessel s = Schluessel::Benutzer(baum / "a\\b");
  // At 5000 characters the text outgrows a small fixed read buffer, so a reader that cuts values
  // short fails the comparison below.
  const std::string langer(5000, 'x');
  s.SetzeText("", "Vorgabe");
  s.SetzeText("Umlaute", "Grün – \xF0\x9F\x98\x80");
  s.SetzeText("Leerer Text", "");
  s.SetzeText("Lang", langer);
  s.SetzeZahl("Zahl", 0xFFFFFFFFu);
  s.SetzeLeer("Velmar.Studio.sln");

  EXPECT_EQ(s.Text(""), "Vorgabe");
  EXPECT_EQ(s.Text("Umlaute"), "Grün – \xF0\x9F\x98\x80");
  EXPECT_EQ(s.Text("Leerer Text"), "");
  EXPECT_EQ(s.Text("Lang"), langer);
  EXPECT_EQ(s.Zahl("Zahl"), 0xFFFFFFFFu);
  EXPECT_EQ(s.Typ("Velmar.Studio.sln"), Werttyp::Leer);
  // Each reader answers only for its own type.
  EXPECT_EQ(s.Text("Zahl"), std::nullopt);
  EXPECT_EQ(s.Zahl("Umlaute"), std::nullopt);
  EXPECT_EQ(s.Text("Velmar.Studio.sln"), std::nullopt);
  EXPECT_EQ(s.Typ("fehlt"), std::nullopt);

  // Overwriting changes the type; deleting twice is fine.
  s.SetzeText("Zahl", "jetzt Text");
  EXPECT_EQ(s.Typ("Zahl"), Werttyp::Text);
  s.LoescheWert("Lang");
  EXPECT_NO_THROW(s.LoescheWert("Lang"));
  EXPECT_EQ(s.Typ("Lang"), std::nullopt);

  // A fresh handle on the same key sees everything.
  EXPECT_EQ(Registrierungsinhalt(baum.Pfad()),
            "[]\n"
            "[a]\n"
            "[a\\b]\n"
            "  @: Text = \"Vorgabe\"\n"
            "  Leerer Text: Text = \"\"\n"
            "  Umlaute: Text = \"Grün – \xF0\x9F\x98\x80\"\n"
            "  Velmar.Studio.sln: Leer\n"
            "  Zahl: Text = \"jetzt Text\"\n");
}

TEST(Registrierung, SchluesselOeffnenAnlegenUndBaumLoeschen) {
  Registrierungsbaum baum;
  EXPECT_FALSE(Schluessel::BenutzerFallsDa(baum / "x"));
  const Schluessel x = Schluessel::Benutzer(baum / "x");
  // None of these three levels exists yet, so Unter has to create shell and open on the way to
  // command. This also gives the later deletion a nested tree to remove.
  x.Unter("shell\\open\\command").SetzeText("", "befehl");
  // A sibling of x, which must survive the deletion of x with its value intact.
  Schluessel::Benutzer(baum / "y").SetzeText("bleibt", "ja");
  ASSERT_TRUE(x.UnterFallsDa("shell\\open"));
  EXPECT_FALSE(x.UnterFallsDa("shell\\fehlt"));
  EXPECT_EQ(x.UnterFallsDa("shell\\open")->Unterschluessel(), std::vector<std::string>{"command"});

  Schluessel::LoescheBenutzerBaum(baum / "x");
  EXPECT_FALSE(Schluessel::BenutzerFallsDa(baum / "x"));
  EXPECT_NO_THROW(Schluessel::LoescheBenutzerBaum(baum / "x"));
  EXPECT_EQ(Registrierungsinhalt(baum / "y"), "[]\n  bleibt: Text = \"ja\"\n");
  // A missing key is deleted quietly, but an empty path must throw: it names no key below the
  // user's root, only the root itself.
  EXPECT_THROW(Schluessel::LoescheBenutzerBaum(""), Fehler);
}

TEST(Registrierung, MaschineNurLesend) {
  const auto s = Schluessel::MaschineFallsDa("Software\\Microsoft\\Windows NT\\CurrentVersion");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->Text("CurrentVersion"));
  try {
    s->SetzeText("VelmarTest", "nie");
    ADD_FAILURE() << "geschrieben";
  } catch (const Fehler& f) {
    EXPECT_EQ(f.Art(), Fehlerart::Zugriff) << f.what();
  }
  EXPECT_FALSE(Schluessel::MaschineFallsDa("Software\\VelmarGibtEsNicht"));
}

}  // namespace
}  // namespace velmar::registrierung
