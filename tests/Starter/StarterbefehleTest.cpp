// Which command the command line and the links choose, with which arguments.
#include "Starter/Starterbefehle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Plattform/Fehler.h"
#include "Starterhilfe.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::starter {
namespace {

// One recorded call. The member defaults let a record leave out its trailing fields, so
// {"entferne", "studio"} equals an expected command with no arguments, no source and desktop
// false.
struct Befehl {
  std::string name{};  // "starte", "installiere", "einrichten", "entferne"
  std::string produkt{};
  std::vector<std::string> argumente{};
  std::optional<std::string> quelle{};
  bool desktop = false;
  friend bool operator==(const Befehl&, const Befehl&) = default;
};

// Used by the test library when a comparison fails. Each argument is closed by ";", so {"a", "b"}
// shows as [a;b;] and an empty argument stays visible; a missing source shows as "-".
std::ostream& operator<<(std::ostream& aus, const Befehl& b) {
  aus << b.name << " " << b.produkt << " [";
  for (const auto& a : b.argumente) aus << a << ";";
  return aus << "] quelle=" << b.quelle.value_or("-") << " desktop=" << b.desktop;
}

// Records the commands instead of running them.
class Aufzeichner : public Starterbefehle {
 public:
  using Starterbefehle::Starterbefehle;

  int StarteAsync(const std::string& produkt, const std::vector<std::string>& argumente,
                  const std::optional<std::string>& quelle, std::stop_token abbruch) override {
    befehle.push_back({"starte", produkt, argumente, quelle});
    // Kept beyond the call, because the token shares its state with the caller's stop source and a
    // test can request the stop afterwards.
    token = abbruch;
    return 7;  // passed through unchanged
  }
  Fehlermeldung InstalliereAsync(const std::string& produkt, bool desktop, const std::optional<std::string>& quelle,
                                 std::stop_token abbruch, IStarteranzeige* anzeige) override {
    befehle.push_back({"installiere", produkt, {}, quelle, desktop});
    token = abbruch;
    // Neither the command line nor a link hands over a display.
    EXPECT_EQ(anzeige, nullptr);
    return fehlertext;
  }
  void Einrichten(const std::filesystem::path& eigenerPfad) override {
    // The path goes into the produkt field, where the constant Einrichten expects it.
    befehle.push_back({"einrichten", eigenerPfad.string()});
  }
  Fehlermeldung Entferne(const std::string& produkt) override {
    befehle.push_back({"entferne", produkt});
    return fehlertext;
  }

  std::vector<Befehl> befehle;
  // Set by start and install only; empty means that neither has run.
  std::optional<std::stop_token> token;
  Fehlermeldung fehlertext;  // the result of install and remove
};

const std::filesystem::path EigenerPfad = "/opt/velmar/velmar";

class Aufruf : public testing::Test {
 protected:
  // Runs one command line and keeps what it wrote to the error stream. An exception would skip the
  // end of the capture, so the test of the throwing case calls AufrufAsync itself.
  int Rufe(const std::vector<std::string>& args, const std::optional<std::filesystem::path>& eigener = EigenerPfad) {
    testing::internal::CaptureStderr();
    const int code = befehle_.AufrufAsync(args, eigener, [this] { ++angebunden_; }, quelle_.get_token());
    fehlerausgabe_ = testing::internal::GetCapturedStderr();
    return code;
  }
  // The texts logged so far, without their times. A missing log means nothing was reported; it
  // must not reach LiesProtokoll, which fails the test on content without a byte-order mark.
  std::vector<std::string> Gemeldet() const {
    std::vector<std::string> texte;
    const auto log = basis_ / "protokoll" / "starter.log";
    if (std::filesystem::exists(log))
      for (const auto& eintrag : test::LiesProtokoll(test::Lies(log))) texte.push_back(eintrag.Text);
    return texte;
  }

  // Must stay declared before befehle_, whose initializer reads its path; members are destroyed in
  // reverse order, so the recorder also goes first.
  test::TempOrdner basis_;
  Aufzeichner befehle_{Starterumgebung{.Basis = basis_.Pfad()}};
  std::stop_source quelle_;
  int angebunden_ = 0;
  std::string fehlerausgabe_;
};

struct Fall {
  std::vector<std::string> args;
  std::optional<Befehl> befehl;  // nothing: no command runs
  int exitcode;
  std::string meldung;  // logged and on the error stream; empty: the usage line, not logged
};

// Found by the test library through the namespace of Fall; without it a failing row would be shown
// as raw bytes.
void PrintTo(const Fall& fall, std::ostream* aus) { *aus << test::Zeige(fall.args); }

// Each row gets a fresh fixture, so the recorder, the log folder and the attach counter start out
// empty.
class Weiche : public Aufruf, public testing::WithParamInterface<Fall> {};

TEST_P(Weiche, WaehltEinenBefehl) {
  const Fall& fall = GetParam();
  const int code = Rufe(fall.args);
  EXPECT_EQ(code, fall.exitcode);
  // The whole list is compared, so a second command run after the right one fails the row too.
  if (fall.befehl)
    EXPECT_EQ(befehle_.befehle, std::vector<Befehl>{*fall.befehl});
  else
    EXPECT_TRUE(befehle_.befehle.empty()) << befehle_.befehle.front();

  // The console is attached for a command line, never for a link.
  const bool link = !fall.args.empty() && fall.args[0].size() >= 7 &&
                    (fall.args[0].starts_with("velmar:") || fall.args[0].starts_with("VELMAR:"));
  // "velmar:" has seven characters and counts as a link even though it is rejected, so nothing is
  // attached. Bare "velmar" has six, counts as a command line and attaches exactly once, although
  // it ends in the usage line.
  EXPECT_EQ(angebunden_, link ? 0 : 1);

  // A row with a command and no message takes neither branch: its error stream and log are not
  // checked.
  if (fall.meldung.empty() && !fall.befehl) {
    EXPECT_EQ(fehlerausgabe_, std::string(Starterbefehle::Aufruf) + "\n");
    EXPECT_TRUE(Gemeldet().empty());
  } else if (!fall.meldung.empty()) {
    // The same text must be on the error stream, with a line feed, and be the only entry in the
    // log.
    EXPECT_EQ(fehlerausgabe_, fall.meldung + "\n");
    EXPECT_EQ(Gemeldet(), std::vector<std::string>{fall.meldung});
  }
}

// The expected start always names "studio", so the row with a second "--starte andere" shows that
// the first one wins.
Befehl Starte(std::vector<std::string> argumente = {}, std::optional<std::string> quelle = std::nullopt) {
  return {"starte", "studio", std::move(argumente), std::move(quelle)};
}
Befehl Installiere(std::string produkt, bool desktop = false, std::optional<std::string> quelle = std::nullopt) {
  return {"installiere", std::move(produkt), {}, std::move(quelle), desktop};
}
// Reads EigenerPfad during static initialization, so it must stay below it in this same source
// file.
const Befehl Einrichten{"einrichten", EigenerPfad.string()};
const std::string NichtMitAnderen = "--starte verträgt keinen anderen Befehl.";

INSTANTIATE_TEST_SUITE_P(
    Links, Weiche,
    testing::Values(
        Fall{{"velmar://starte/studio"}, Starte(), 7, ""},
        Fall{{"VELMAR://Starte/studio/"}, Starte(), 7, ""},
        Fall{{"velmar://installiere/studio"}, Installiere("studio"), 0, ""},
        Fall{{"velmar://starte/Studio"}, std::nullopt, 2, "Link abgelehnt: velmar://starte/Studio"},
        Fall{{"velmar://oeffne/studio"}, std::nullopt, 2, "Link abgelehnt: velmar://oeffne/studio"},
        Fall{{"velmar://starte/studio//"}, std::nullopt, 2, "Link abgelehnt: velmar://starte/studio//"},
        Fall{{"velmar://starte/nix"}, std::nullopt, 2, "Link abgelehnt: velmar://starte/nix"},
        Fall{{"velmar://starte/studio", "x"}, std::nullopt, 2,
             "Link abgelehnt: velmar://starte/studio (weitere Argumente)"},
        Fall{{"velmar:"}, std::nullopt, 2, "Link abgelehnt: velmar:"},
        Fall{{"velmar:", "--starte", "studio"}, std::nullopt, 2, "Link abgelehnt: velmar: (weitere Argumente)"},
        Fall{{"velmar"}, std::nullopt, 2, ""}));

// Only what follows the first "--" reaches the product, word for word, including a later "--";
// without it "a b" is dropped. Options behind "--" have no effect on the launcher. "--starte"
// refuses a second command in either order, whereas otherwise "--einrichten" goes before
// "--installiere" and that before "--entferne". A command lacking its value gives the usage line,
// but a trailing "--quelle" counts as not given. The unknown product "nix" is passed on to the
// install here, while a link naming it is rejected.
INSTANTIATE_TEST_SUITE_P(
    Befehlszeile, Weiche,
    testing::Values(
        Fall{{"--starte", "studio", "--", "a", "b"}, Starte({"a", "b"}), 7, ""},
        Fall{{"--starte", "studio", "a", "b"}, Starte(), 7, ""},
        Fall{{"--starte", "studio", "--", "--installiere", "x"}, Starte({"--installiere", "x"}), 7, ""},
        Fall{{"--starte", "studio", "--", "x", "--", "y"}, Starte({"x", "--", "y"}), 7, ""},
        Fall{{"--starte", "studio", "--starte", "andere", "--desktop"}, Starte(), 7, ""},
        Fall{{"--starte", "studio", "--quelle", "/q"}, Starte({}, "/q"), 7, ""},
        Fall{{"--starte", "studio", "--installiere", "x"}, std::nullopt, 2, NichtMitAnderen},
        Fall{{"--einrichten", "--starte", "studio"}, std::nullopt, 2, NichtMitAnderen},
        Fall{{"--entferne", "x", "--starte", "studio"}, std::nullopt, 2, NichtMitAnderen},
        Fall{{"--starte"}, std::nullopt, 2, ""},
        Fall{{"--starte", "--", "studio"}, std::nullopt, 2, ""},
        Fall{{"--", "--starte", "studio"}, std::nullopt, 2, ""},
        Fall{{"--Starte", "studio"}, std::nullopt, 2, ""},
        Fall{{"--einrichten", "--installiere", "studio"}, Einrichten, 0, ""},
        Fall{{"--einrichten", "--quelle", "/q"}, Einrichten, 0, ""},
        Fall{{"--installiere", "studio"}, Installiere("studio"), 0, ""},
        Fall{{"--desktop", "--installiere", "studio"}, Installiere("studio", true), 0, ""},
        Fall{{"--installiere", "studio", "--desktop"}, Installiere("studio", true), 0, ""},
        Fall{{"--installiere", "studio", "--", "--desktop"}, Installiere("studio"), 0, ""},
        Fall{{"--quelle", "https://q/", "--installiere", "studio"}, Installiere("studio", false, "https://q/"), 0,
             ""},
        Fall{{"--installiere", "studio", "--quelle"}, Installiere("studio"), 0, ""},
        Fall{{"--installiere", "nix"}, Installiere("nix"), 0, ""},
        Fall{{"--installiere", "a", "--entferne", "b"}, Installiere("a"), 0, ""},
        Fall{{"--entferne", "studio", "--quelle", "q"}, Befehl{"entferne", "studio"}, 0, ""},
        Fall{{"--entferne"}, std::nullopt, 2, ""},
        Fall{{}, std::nullopt, 2, ""}));

// With the error text left at its default the same commands give 0 in the tables above. The count
// of three shows that each command did run and that the 1 comes from its result, not from a
// refusal, which would give 2.
TEST_F(Aufruf, FehlertextDerBefehleGibtEins) {
  befehle_.fehlertext = "kaputt";
  EXPECT_EQ(Rufe({"--installiere", "studio"}), 1);
  EXPECT_EQ(Rufe({"--entferne", "studio"}), 1);
  EXPECT_EQ(Rufe({"velmar://installiere/studio"}), 1);
  EXPECT_EQ(befehle_.befehle.size(), 3u);
}

// The stop is requested only after the call has returned. The kept token sees it only if
// AufrufAsync passed on the caller's own token and not a new one.
TEST_F(Aufruf, BefehlBekommtDenAbbruchDesAufrufers) {
  Rufe({"--starte", "studio"});
  ASSERT_TRUE(befehle_.token);
  EXPECT_FALSE(befehle_.token->stop_requested());
  quelle_.request_stop();
  EXPECT_TRUE(befehle_.token->stop_requested());
}

// The error leaves AufrufAsync as an exception: nothing is recorded, printed or logged on the way,
// and reporting it is up to the caller.
TEST_F(Aufruf, EinrichtenOhneEigenenPfadIstEinFehler) {
  testing::internal::CaptureStderr();
  try {
    befehle_.AufrufAsync({"--einrichten"}, std::nullopt, {}, quelle_.get_token());
    ADD_FAILURE() << "no error";
  } catch (const Fehler& fehler) {
    EXPECT_EQ(fehler.Art(), Fehlerart::UngueltigeOperation);
    EXPECT_STREQ(fehler.what(), "Eigener Pfad unbekannt.");
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(befehle_.befehle.empty());
  EXPECT_TRUE(Gemeldet().empty());
}

// Unbekannt both returns its message and logs it. The name is repeated as typed, umlaut included,
// so the check also covers UTF-8 on its way into the log.
TEST(Starterbefehle, UnbekanntNenntDenKatalog) {
  test::TempOrdner basis;
  const Starterbefehle befehle(Starterumgebung{.Basis = basis.Pfad()});
  testing::internal::CaptureStderr();
  const std::string text = befehle.Unbekannt("Stüdio");
  // Ends the capture, which keeps the message out of the test output; the captured text itself is
  // not checked.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(text, "Unbekanntes Produkt „Stüdio“. Der Starter kennt: studio.");
  const auto eintraege = test::LiesProtokoll(test::Lies(basis / "protokoll" / "starter.log"));
  ASSERT_EQ(eintraege.size(), 1u);
  EXPECT_EQ(eintraege[0].Text, text);
}

}  // namespace
}  // namespace velmar::starter
