// The counted point of the fault seam and its face for the tests (Plattform/Naht.h,
// Plattform/Fehlernaht.h). Without VELMAR_FEHLERNAHT only the tests' face is built,
// and it reports the seam missing.
#include "Plattform/Fehlernaht.h"
#include "Plattform/Naht.h"
#include "Plattform/Naht_intern.h"

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "Plattform/Dateien.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"

namespace velmar {

namespace {

constexpr const char* UmgebungAuftrag = "VELMAR_FEHLERNAHT";
constexpr const char* UmgebungSpur = "VELMAR_FEHLERNAHT_SPUR";
constexpr const char* UmgebungNichtAtomar = "VELMAR_FEHLERNAHT_NICHTATOMAR";

// Read in both directions: Name turns an outcome into its word for the order, and the constructor
// of Zustand turns the word back.
constexpr std::pair<fehlernaht::Ausgang, std::string_view> Namen[] = {
    {fehlernaht::Ausgang::Absturz, "absturz"},  {fehlernaht::Ausgang::Voll, "voll"},
    {fehlernaht::Ausgang::EinAusgabe, "ea"},    {fehlernaht::Ausgang::Zugriff, "zugriff"},
    {fehlernaht::Ausgang::Belegt, "belegt"},
};

}  // namespace

#if VELMAR_FEHLERNAHT

namespace naht {

namespace {

// Relaxed throughout: the count orders nothing but itself, and a plan is made
// before the operation it aims at begins.
struct Zustand {
  std::atomic<std::uint64_t> gezaehlt{0};
  // The count at which the plan fires. Counting starts at 1, so 0 matches no call and stands for
  // no plan.
  std::atomic<std::uint64_t> ziel{0};
  std::atomic<fehlernaht::Ausgang> ausgang{fehlernaht::Ausgang::Absturz};
  std::atomic<bool> nichtAtomar{false};
  // Held while a line is appended, so threads write one after the other. The number is taken
  // before the lock, so lines may stand out of order.
  std::mutex spurSperre;
  std::filesystem::path spur;
  std::atomic<bool> mitSpur{false};

  Zustand() {
    if (auto wert = intern::NimmUmgebung(UmgebungSpur); wert && !wert->empty()) {
      spur = dateien::Pfad(*wert);
      mitSpur = true;
    }
    if (auto wert = intern::NimmUmgebung(UmgebungNichtAtomar)) nichtAtomar = *wert == "1";
    // "{k} {ausgang}"
    if (auto wert = intern::NimmUmgebung(UmgebungAuftrag)) {
      // With "12 voll" the digits end at index 2, where the space is, so k = 12 and the word after
      // it picks the outcome. With "12x voll" the space is at 3 instead, and the order is dropped.
      // An unknown word likewise leaves `ziel` at 0.
      const std::string_view text = *wert;
      const auto leer = text.find(' ');
      std::uint64_t k = 0;
      const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), k);
      if (fehler == std::errc() && leer != std::string_view::npos && ende == text.data() + leer) {
        for (const auto& [art, name] : Namen)
          if (text.substr(leer + 1) == name) {
            ausgang = art;
            ziel = k;
          }
      }
    }
  }
};

// Built on first use, so a counted call made during another file's static initialisation already
// finds the order read.
Zustand& DerZustand() noexcept {
  static Zustand zustand;
  return zustand;
}

// At the start of the program, before anything it does can start another program that
// would inherit the order.
[[maybe_unused]] const bool gelesen = (DerZustand(), true);

}  // namespace

namespace {

// Numbers the call, traces it, then compares it with the plan. `anzeige` is a callable so that the
// text of a path is built only when a trace is wanted.
template <class Anzeige>
int Zaehle(std::string_view tat, const Anzeige& anzeige) noexcept {
  Zustand& z = DerZustand();
  const std::uint64_t k = z.gezaehlt.fetch_add(1, std::memory_order_relaxed) + 1;
  if (z.mitSpur.load(std::memory_order_relaxed)) {
    try {
      std::string zeile = std::to_string(k);
      // Written before the outcome is decided, so a call that is about to crash or fail by plan is
      // attempted in the trace too. LiesSpur splits the line at these tabs.
      zeile.append("\t").append(tat).append("\t").append(anzeige()).append("\n");
      std::lock_guard sperre(z.spurSperre);
      intern::HaengeUngezaehltAn(z.spur, zeile);
    } catch (...) {
      // A trace line lost to a full memory is no reason to fail the call.
    }
  }
  // Equality, not "at least": the planned call alone is hit, and those after it run normally until
  // a new plan is made.
  if (k != z.ziel.load(std::memory_order_relaxed)) return 0;
  const fehlernaht::Ausgang ausgang = z.ausgang.load(std::memory_order_relaxed);
  if (ausgang == fehlernaht::Ausgang::Absturz) intern::EndeSofort(fehlernaht::Absturzcode);
  return intern::Systemcode(ausgang);
}

}  // namespace

int Stelle(std::string_view tat, const std::filesystem::path& pfad) noexcept {
  return Zaehle(tat, [&] { return dateien::Utf8(pfad); });
}

int Stelle(std::string_view tat, std::string_view anzeige) noexcept {
  return Zaehle(tat, [&] { return std::string(anzeige); });
}

bool NichtAtomar() noexcept { return DerZustand().nichtAtomar.load(std::memory_order_relaxed); }

}  // namespace naht

namespace fehlernaht {

bool Eingebaut() noexcept { return true; }

std::uint64_t Gezaehlt() noexcept { return naht::DerZustand().gezaehlt.load(std::memory_order_relaxed); }

// `stelle` counts from the calls already made: with 7 counted, a `stelle` of 3 sets `ziel` to 10,
// so the third call from now is hit. A `stelle` of 0 names a number already given out and does not
// fire.
void Plane(std::uint64_t stelle, Ausgang ausgang) noexcept {
  naht::Zustand& z = naht::DerZustand();
  z.ausgang.store(ausgang, std::memory_order_relaxed);
  z.ziel.store(z.gezaehlt.load(std::memory_order_relaxed) + stelle, std::memory_order_relaxed);
}

void Entschaerfe() noexcept { naht::DerZustand().ziel.store(0, std::memory_order_relaxed); }

}  // namespace fehlernaht

#else

namespace fehlernaht {

bool Eingebaut() noexcept { return false; }
std::uint64_t Gezaehlt() noexcept { return 0; }
void Plane(std::uint64_t, Ausgang) noexcept {}
void Entschaerfe() noexcept {}

}  // namespace fehlernaht

#endif

namespace fehlernaht {

// Builds the variables that the constructor of Zustand reads when a program starts with them:
// `stelle` 3 with Voll becomes "3 voll". A `stelle` of 0 or an empty trace path leaves its
// variable out.
std::vector<std::pair<std::string, std::string>> Umgebung(const Auftrag& auftrag) {
  std::vector<std::pair<std::string, std::string>> umgebung;
  if (auftrag.stelle > 0) umgebung.emplace_back(UmgebungAuftrag, std::to_string(auftrag.stelle) + " " + Name(auftrag.ausgang));
  if (!auftrag.spur.empty()) umgebung.emplace_back(UmgebungSpur, dateien::Utf8(auftrag.spur));
  if (auftrag.nichtAtomar) umgebung.emplace_back(UmgebungNichtAtomar, "1");
  return umgebung;
}

std::string Name(Ausgang ausgang) {
  for (const auto& [art, name] : Namen)
    if (art == ausgang) return std::string(name);
  return "?";
}

std::string Systemtext(Ausgang ausgang) { return naht::intern::Systemtext(naht::intern::Systemcode(ausgang)); }

// The outcomes a caller gets back as an error. Absturz is left out because it ends the process.
std::vector<Ausgang> Fehlerausgaenge() {
  std::vector<Ausgang> ausgaenge{Ausgang::Voll, Ausgang::EinAusgabe, Ausgang::Zugriff};
  if (naht::intern::MitBelegt) ausgaenge.push_back(Ausgang::Belegt);
  return ausgaenge;
}

std::vector<Spureintrag> LiesSpur(const std::filesystem::path& spur) {
  std::vector<Spureintrag> eintraege;
  if (!dateien::IstDatei(spur)) return eintraege;
  const std::string inhalt = dateien::LiesText(spur);
  std::string_view rest = inhalt;
  while (!rest.empty()) {
    const auto ende = rest.find('\n');
    const std::string_view zeile = rest.substr(0, ende);
    rest.remove_prefix(ende == std::string_view::npos ? rest.size() : ende + 1);
    const auto a = zeile.find('\t');
    // In a line of 5, tab, Anlegen, tab, x, a is 1 and b is 9, so `tat` takes the seven characters
    // from index 2. Only the first two tabs separate; a tab inside a path stays part of it.
    const auto b = a == std::string_view::npos ? a : zeile.find('\t', a + 1);
    if (b == std::string_view::npos) continue;  // the torn last line of a crash
    Spureintrag eintrag;
    std::from_chars(zeile.data(), zeile.data() + a, eintrag.stelle);
    eintrag.tat = zeile.substr(a + 1, b - a - 1);
    eintrag.pfad = zeile.substr(b + 1);
    eintraege.push_back(std::move(eintrag));
  }
  return eintraege;
}

}  // namespace fehlernaht

}  // namespace velmar
