// The cuts of the chunker against the rules applied one byte at a time, across the
// blocks and threads of the file reader, and the chunk map's reader against every
// way a map can lie about its file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "Global.Aktualisierung/Ablage/Stueckelung.h"
#include "Global.Aktualisierung/Ablage/Stueckkarte.h"
#include "Plattform/Deskriptor.h"
#include "Testhilfe/TempOrdner.h"
#include "tests/Global.Aktualisierung/Aufnahmehilfe.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;

using test::ShaDerBytes;
using test::Zufallsbytes;

// The rules of the format, one byte after the other: (start, length) of each piece.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Schnitte(std::string_view bytes) {
  // The state h runs on across cuts and is never reset. Each step shifts it left by one, so after
  // 64 further bytes a byte has left the 64-bit value. That is why cuts can fall into step again
  // behind a change, and why resetting h at a cut would give other pieces.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> schnitte;
  std::uint64_t h = 0, start = 0;
  for (std::uint64_t i = 0; i < bytes.size(); ++i) {
    h = (h << 1) + Stueckelung::Zahl(static_cast<unsigned char>(bytes[i]));
    // The length counts byte i itself: with start 0 and i 0 it is already 1.
    const std::uint64_t laenge = i + 1 - start;
    // The order of the tests matters. At Hoechst the cut comes whatever the hash says, and below
    // Mindest there is none, even if the masked bits are zero. Between the two, the mask is Streng
    // for lengths under Mittel and Locker from Mittel on.
    const bool schnitt = laenge >= Stueckelung::Hoechst ||
                         (laenge >= Stueckelung::Mindest &&
                          (h & (laenge < Stueckelung::Mittel ? Stueckelung::Streng : Stueckelung::Locker)) == 0);
    if (schnitt) {
      schnitte.emplace_back(start, laenge);
      start = i + 1;
    }
  }
  // What remains behind the last cut is a piece of its own and may be shorter than Mindest. A cut
  // on the very last byte leaves no rest, and empty input yields no pieces at all.
  if (start < bytes.size()) schnitte.emplace_back(start, bytes.size() - start);
  return schnitte;
}

TEST(Stueckelung, SchneidetWieDieRegelnUeberBloeckeUndFaedenHinweg) {
  // 20 MiB: more than two of the reader's blocks, with a run of zeros (no cut by
  // content, only the longest pieces) and a short tail.
  std::string bytes = Zufallsbytes(9 * 1024 * 1024, 1) + std::string(3 * 1024 * 1024, '\0') + Zufallsbytes(8 * 1024 * 1024 + 777, 2);
  test::TempOrdner tmp;
  test::Schreibe(tmp / "datei", bytes);
  const dateien::Deskriptor d = dateien::OeffneZumLesen(tmp / "datei");
  // The same bytes go in twice, from the file and from memory with other settings, and both
  // results must have the same pieces. Only the result read from the file is also checked for the
  // hash of the whole.
  const Stueckung ausDatei = Stueckelung::VonDatei(d, tmp / "datei", true, {}, 4);
  const Stueckung einFaden = Stueckelung::VonBytes(bytes, false, 1);

  const auto erwartet = Schnitte(bytes);
  // The count has to be settled first, because the loop below indexes the pieces up to the
  // expected number.
  ASSERT_EQ(ausDatei.Stuecke.size(), erwartet.size());
  EXPECT_EQ(ausDatei.Sha256, ShaDerBytes(bytes));
  EXPECT_EQ(einFaden.Stuecke, ausDatei.Stuecke);
  for (std::size_t i = 0; i < erwartet.size(); ++i) {
    const Stueck& s = ausDatei.Stuecke[i];
    // One wrong cut would shift those after it, so the loop stops at the first difference.
    ASSERT_EQ(std::make_pair(s.Anfang, s.Laenge), erwartet[i]) << "Stück " << i;
    ASSERT_EQ(s.Sha256, ShaDerBytes(std::string_view(bytes).substr(s.Anfang, s.Laenge))) << "Stück " << i;
  }
  // For these 20,972,297 bytes the two bounds allow between 205 and 512 pieces.
  const double mittel = static_cast<double>(bytes.size()) / static_cast<double>(erwartet.size());
  EXPECT_GT(mittel, 40.0 * 1024);
  EXPECT_LT(mittel, 100.0 * 1024);
}

TEST(Stueckelung, EinfuegenUndAendernVerschiebenDieSchnitteNurDort) {
  const std::string alt = Zufallsbytes(6 * 1024 * 1024, 3);
  std::string neu = alt;
  // The insertion lies behind the replaced place, so the 1 MiB offset below means the same bytes
  // in the old and the new content.
  neu.insert(3 * 1024 * 1024, Zufallsbytes(100 * 1024, 4));
  neu.replace(1024 * 1024, 4096, Zufallsbytes(4096, 5));
  // Pieces are known by hash alone, not by position. Those behind the insertion lie 100 KiB
  // further on and still count as known.
  std::unordered_set<std::string> bekannt;
  for (const Stueck& s : Stueckelung::VonBytes(alt).Stuecke) bekannt.insert(s.Sha256);
  std::uint64_t neueBytes = 0;
  for (const Stueck& s : Stueckelung::VonBytes(neu).Stuecke)
    if (!bekannt.contains(s.Sha256)) neueBytes += s.Laenge;
  // What changed, and at most the two pieces around each place.
  EXPECT_GE(neueBytes, 104u * 1024);
  EXPECT_LE(neueBytes, 104u * 1024 + 4 * Stueckelung::Hoechst);
}

// ---- The chunk map ----

struct Karte {
  // The members are initialised in the order they are declared, and each uses those before it: the
  // hash needs the bytes, the map needs both, the text needs the map. Reordering them would read
  // members not yet built.
  std::string bytes = Zufallsbytes(2 * 1024 * 1024 + 5, 6);
  std::string sha = ShaDerBytes(bytes);
  Stueckkarte karte{bytes.size(), sha, Stueckelung::VonBytes(bytes).Stuecke};
  std::string text = karte.ZuText();
};

TEST(Stueckkarte, ListIhrenEigenenTextUndNurDenIhrerDatei) {
  const Karte k;
  // The reader is told the size and hash of the file it expects. A flawless text is therefore
  // still refused below, when the size is one byte off or the hash belongs to another file.
  const std::optional<Stueckkarte> gelesen = Stueckkarte::Lies(k.text, k.bytes.size(), k.sha);
  ASSERT_TRUE(gelesen);
  EXPECT_EQ(gelesen->Stuecke, k.karte.Stuecke);
  EXPECT_EQ(Stueckkarte::Adresse(k.sha), "dateien/" + k.sha + ".stuecke");
  EXPECT_FALSE(Stueckkarte::Lies(k.text, k.bytes.size() + 1, k.sha));
  EXPECT_FALSE(Stueckkarte::Lies(k.text, k.bytes.size(), std::string(64, 'a')));
}

TEST(Stueckkarte, EineKarteDieLuegtGiltNicht) {
  const Karte k;
  // Two lines stand before the pieces, so the position behind the second line break is where the
  // first piece begins. Cutting the text there keeps a whole head to which forged piece lines can
  // be added.
  const std::size_t zweite = k.text.find('\n', k.text.find('\n') + 1) + 1;  // the first piece's line
  const std::string erste = k.karte.Stuecke[0].Sha256, zweiteSha = k.karte.Stuecke[1].Sha256;
  // Replaces the first occurrence only: the CR LF case changes just one line break. The sought
  // text must occur, since replace throws std::out_of_range for a position of npos.
  const auto ersetzt = [&](const std::string& alt, const std::string& neu) {
    std::string t = k.text;
    t.replace(t.find(alt), alt.size(), neu);
    return t;
  };
  // A piece's line holds start, length and hash, parted by spaces. The gap case moves the start to
  // 1 and shortens the length by one, so the piece still ends where it did and only byte 0 is
  // uncovered. The number 18446744073709551616 is 2^64, which would wrap to 0 in an unchecked
  // 64-bit parse.
  const std::string l0 = "0 " + std::to_string(k.karte.Stuecke[0].Laenge) + " ";
  const struct {
    const char* fall;
    std::string text;
  } faelle[] = {
      {"anderer Kopf", ersetzt("velmar-stuecke 1", "velmar-stuecke 2")},
      {"ohne letzten Zeilenumbruch", k.text.substr(0, k.text.size() - 1)},
      {"etwas dahinter", k.text + "x"},
      {"CR LF", ersetzt("\n", "\r\n")},
      {"führende Null", ersetzt(l0, "00 " + std::to_string(k.karte.Stuecke[0].Laenge) + " ")},
      {"Lücke", ersetzt(l0, "1 " + std::to_string(k.karte.Stuecke[0].Laenge - 1) + " ")},
      {"Stück fehlt", k.text.substr(0, zweite) + k.text.substr(k.text.find('\n', zweite) + 1)},
      {"grosse Hexziffern", ersetzt(erste, std::string(64, 'A'))},
      {"kurzer Hash", ersetzt(erste, erste.substr(1))},
      {"Länge null", k.text.substr(0, zweite) + "0 0 " + erste + "\n" + k.text.substr(zweite)},
      {"zu langes Stück",
       k.text.substr(0, zweite) + "0 " + std::to_string(Stueckelung::Hoechst + 1) + " " + erste + "\n"},
      {"kurzes Stück vor dem letzten", k.text.substr(0, zweite) + "0 5 " + erste + "\n5 " +
                                           std::to_string(k.bytes.size() - 5) + " " + zweiteSha + "\n"},
      {"übergross", k.text + std::string(Stueckkarte::Hoechstens(k.bytes.size()), '\n')},
      {"Zahl über 64 Bit", ersetzt(l0, "18446744073709551616 1 ")},
  };
  for (const auto& f : faelle) EXPECT_FALSE(Stueckkarte::Lies(f.text, k.bytes.size(), k.sha)) << f.fall;
}

TEST(Stueckkarte, DieGroessteGueltigeKartePasstInIhreGrenze) {
  // Every piece as short as allowed, the numbers as long as they get.
  const std::uint64_t groesse = 300 * Stueckelung::Mindest + 1;
  // The loop makes 301 pieces: 300 of length Mindest and a last one of a single byte, which only
  // the last piece may be.
  Stueckkarte karte{groesse, std::string(64, 'f'), {}};
  for (std::uint64_t a = 0; a < groesse; a += Stueckelung::Mindest)
    karte.Stuecke.push_back({a, std::min(Stueckelung::Mindest, groesse - a), std::string(64, 'e')});
  const std::string text = karte.ZuText();
  EXPECT_LE(text.size(), Stueckkarte::Hoechstens(groesse));
  // The hashes are made up and all alike, and no file exists. The reader judges the form of the
  // map and how its pieces join, not the content behind them.
  EXPECT_TRUE(Stueckkarte::Lies(text, groesse, karte.Sha256));
}

}  // namespace
}  // namespace velmar::aktualisierung
