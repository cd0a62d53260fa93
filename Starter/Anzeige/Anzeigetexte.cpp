/*
 * Composes display strings from steps and installation data without changing any state. Laufend
 * joins Schritt and Pfad, Schritt draws on Groesse and Prozent, and Fertig adds the words from
 * Orte. The desktop folder and the Windows flag are fixed at construction; the first steers Orte,
 * the second one line of Fertig.
 */
#include "Starter/Anzeige/Anzeigetexte.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Plattform/Text.h"

namespace velmar::starter {

namespace {

constexpr std::uint64_t Mebibyte = 1ull << 20;
constexpr std::uint64_t Gibibyte = 1ull << 30;

// m / einheit in tenths, halves rounded up; exact for every 64-bit m, where the
// floating-point quotient times ten would lose digits above 2^53.
std::uint64_t Zehntel(std::uint64_t m, std::uint64_t einheit) {
  // Whole units are split off first, so only a remainder below the unit is multiplied by ten and
  // nothing overflows. For 262,144 bytes in mebibytes: 0 + (2,621,440 + 524,288) / 1,048,576 = 3
  // tenths.
  return m / einheit * 10 + ((m % einheit) * 10 + einheit / 2) / einheit;
}

// True when the text holds the ASCII word, letters compared without case.
bool EnthaeltOhneFall(std::string_view text, std::string_view wort) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only at the start of a character: a continuation byte never begins a match.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (text::BeginntMitOhneFall(text.substr(i), wort)) return true;
  }
  return false;
}

}  // namespace

Anzeigetexte::Anzeigetexte(std::filesystem::path desktop, bool windows)
    : desktop_(std::move(desktop)), windows_(windows) {}

bool Anzeigetexte::AufWindows() { return system::Systemteil() == "win"; }

std::string Anzeigetexte::Groesse(std::int64_t bytes) {
  const bool negativ = bytes < 0;
  // The magnitude, also of the smallest 64-bit value.
  const std::uint64_t betrag = negativ ? 0 - static_cast<std::uint64_t>(bytes) : static_cast<std::uint64_t>(bytes);
  // The unit is chosen before rounding, so one byte less than 2^30 reads "1024,0 MB". Negative
  // amounts stay in MB whatever their size.
  const bool gb = !negativ && betrag >= Gibibyte;
  const std::uint64_t zehntel = Zehntel(betrag, gb ? Gibibyte : Mebibyte);
  // The sign depends on the rounded value: -1 byte gives "0,0 MB", not "-0,0 MB".
  std::string text = negativ && zehntel != 0 ? "-" : "";
  text += std::to_string(zehntel / 10);
  text += ',';
  text += static_cast<char>('0' + zehntel % 10);
  text += gb ? " GB" : " MB";
  return text;
}

int Anzeigetexte::Prozent(const Installationsschritt& schritt) {
  // Also keeps zero and negative totals away from the division below.
  if (schritt.Gesamt < 1 || schritt.Fertig <= 0) return 0;
  if (schritt.Fertig >= schritt.Gesamt) return 100;
  // 0 < Fertig < Gesamt: the quotient lies below 100, but Fertig * 100 may need more than 64 bits.
  __extension__ using Breit = unsigned __int128;
  // The cast drops the fraction: 999 of 1000 gives 99, so 100 appears only once Fertig reaches
  // Gesamt.
  return static_cast<int>(static_cast<Breit>(schritt.Fertig) * 100 / static_cast<Breit>(schritt.Gesamt));
}

std::string Anzeigetexte::Schritt(const Installationsschritt& schritt) {
  // With a size, the text "Laden" at 524,288 of 1,048,576 bytes becomes "Laden 0,5 MB von 1,0 MB
  // (50 %)".
  if (schritt.Gesamt < 1) return schritt.Text;
  return schritt.Text + " " + Groesse(schritt.Fertig) + " von " + Groesse(schritt.Gesamt) + " (" +
         std::to_string(Prozent(schritt)) + " %)";
}

std::string Anzeigetexte::Pfad(const std::filesystem::path& pfad, bool links) {
  const std::string text = dateien::Utf8(pfad);
  if (!links) return text;
  return "<a href=\"" + text + "\">" + text + "</a>";
}

std::string Anzeigetexte::Laufend(const Installationsschritt& schritt, const std::filesystem::path& ort,
                                  bool links) const {
  return Schritt(schritt) + "\n\nZiel: " + Pfad(ort, links);
}

std::string Anzeigetexte::FertigTitel(const Installationsangaben& angaben) const {
  return angaben.Anzeigename + " " + angaben.Fassung.value_or("") + " ist installiert.";
}

std::string Anzeigetexte::Fertig(const Installationsangaben& angaben, bool links) const {
  std::string text = "Installiert in:\n" + Pfad(angaben.Ordner, links) + "\n\n";
  // Without shortcuts the whole sentence is dropped, as Orte would return an empty string for the
  // brackets.
  if (!angaben.Verknuepfungen.empty())
    text += "Starten über die Verknüpfung „" + angaben.Anzeigename + "“ (" + Orte(angaben.Verknuepfungen) + "). ";
  text += "Neue Fassungen lädt der Starter beim Start selbst.";
  if (links && windows_) text += "\nEntfernen: Einstellungen › Apps › " + angaben.Anzeigename + ".";
  return text;
}

std::string Anzeigetexte::Details(const Installationsangaben& angaben, bool links) const {
  std::string text = "Starter: " + Pfad(angaben.Starter, links) + "\n";
  for (const auto& verknuepfung : angaben.Verknuepfungen) text += "Verknüpfung: " + Pfad(verknuepfung, links) + "\n";
  return text + "Protokoll: " + Pfad(angaben.Protokoll, links);
}

std::string Anzeigetexte::Orte(const std::vector<std::filesystem::path>& pfade) const {
  const std::string desktop = dateien::Utf8(desktop_);
  // The views point at string literals, so they outlive the path text of each pass.
  std::vector<std::string_view> worte;
  for (const auto& pfad : pfade) {
    const std::string text = dateien::Utf8(pfad);
    std::string_view wort = "Anwendungsmenü";
    // The first match wins, so the desktop is tested before the folder names. An empty desktop
    // folder is skipped, because an empty prefix fits every path. "Startmen" stops before the ü to
    // stay an ASCII word.
    if (!desktop.empty() && text::BeginntMitOhneFall(text, desktop))
      wort = "Desktop";
    else if (EnthaeltOhneFall(text, "Start Menu") || EnthaeltOhneFall(text, "Startmen"))
      wort = "Startmenü";
    else if (text.find("Applications") != std::string::npos)
      wort = "Programme";
    // Words keep the order of their first appearance: two desktop paths and one in the start menu
    // give "Desktop und Startmenü".
    if (std::find(worte.begin(), worte.end(), wort) == worte.end()) worte.push_back(wort);
  }
  std::string ergebnis;
  for (const auto wort : worte) {
    if (!ergebnis.empty()) ergebnis += " und ";
    ergebnis += wort;
  }
  return ergebnis;
}

}  // namespace velmar::starter
