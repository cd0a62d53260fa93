/*
 * Maps the body of a range answer, arriving in chunks of any size, onto the pieces asked for. Nimm
 * drives a state machine: boundary lines and part heads are gathered byte by byte in puffer_, Teil
 * checks the range a part announces, and Reiche skips or delivers its bytes. One of the Beginne
 * methods must precede each body. The position in naechster_ and stelle_ outlives an answer, so
 * after a broken transfer Rest tells what to request next.
 */
#include "Global.Aktualisierung/Quellen/Bereichsantwort.h"

#include <algorithm>
#include <utility>

#include "Plattform/HttpKlient.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace {

// A part head says which bytes follow in a few short lines; more is no head.
constexpr std::size_t HoechstKopf = 8192;
// RFC 2046's bound on a boundary.
constexpr std::size_t HoechstGrenze = 70;

// Walks the head line by line and needs exactly one Content-Range with a known total. The end is
// exclusive: "bytes 0-99/500" yields 0 and 100.
std::optional<HttpInhaltsbereich> BereichImKopf(std::string_view kopf) {
  std::optional<HttpInhaltsbereich> bereich;
  while (!kopf.empty()) {
    const std::size_t ende = kopf.find("\r\n");
    const std::string_view zeile = kopf.substr(0, ende);
    kopf.remove_prefix(ende == std::string_view::npos ? kopf.size() : ende + 2);
    const std::size_t doppelpunkt = zeile.find(':');
    if (doppelpunkt == std::string_view::npos ||
        !text::GleichOhneAsciiFall(text::Trimme(zeile.substr(0, doppelpunkt)), "content-range"))
      continue;
    // Two that may differ are none.
    if (bereich) return std::nullopt;
    bereich = HttpInhaltsbereich::Lies(text::Trimme(zeile.substr(doppelpunkt + 1)));
    if (!bereich || !bereich->gesamt || bereich->ende == 0) return std::nullopt;
  }
  return bereich;
}

}  // namespace

// Both arguments are kept as references and must outlive this object. An empty list is Fertig from
// the start.
Bereichsantwort::Bereichsantwort(const std::vector<Dateibereich>& bereiche, const Bereichsempfang& empfang)
    : bereiche_(bereiche), empfang_(empfang), stelle_(bereiche.empty() ? 0 : bereiche.front().Anfang) {}

std::vector<Dateibereich> Bereichsantwort::Rest(std::size_t hoechstens) const {
  std::vector<Dateibereich> rest;
  for (std::size_t i = naechster_; i < bereiche_.size() && rest.size() < hoechstens; ++i) {
    const Dateibereich& b = bereiche_[i];
    // Only the first open piece can be partly delivered: one at 100 with length 50 and stelle_ at
    // 120 becomes 120 with length 30.
    const std::uint64_t anfang = i == naechster_ ? stelle_ : b.Anfang;
    rest.push_back({anfang, b.Anfang + b.Laenge - anfang});
  }
  return rest;
}

bool Bereichsantwort::BeginneTeil(std::uint64_t anfang, std::uint64_t ende) {
  mehrteilig_ = false;
  // Ascending order is required within one answer only; a new answer may start at a lower place.
  gesehen_ = 0;
  return Teil(anfang, ende);
}

bool Bereichsantwort::BeginneMehrteilig(std::string grenze) {
  mehrteilig_ = true;
  gesehen_ = 0;
  grenze_ = "--" + std::move(grenze);
  puffer_.clear();
  zustand_ = Zustand::Grenze;
  return true;
}

// With stelle_ at 100, a part from 80 to 200 is accepted and Reiche drops its first 20 bytes,
// while one from 120 is refused because 100 to 119 would be missing. Once all pieces have arrived,
// further ascending parts are accepted and dropped.
bool Bereichsantwort::Teil(std::uint64_t anfang, std::uint64_t ende) {
  // The pieces of the answer ascend without overlapping; and a piece that begins
  // beyond the next byte wanted leaves a hole that no later piece may fill in order.
  if (ende <= anfang || anfang < gesehen_ || (!Fertig() && anfang > stelle_)) return Verwirf();
  teilStelle_ = anfang;
  teilEnde_ = ende;
  gesehen_ = ende;
  zustand_ = Zustand::Daten;
  return true;
}

bool Bereichsantwort::Nimm(std::string_view daten) {
  // Neither flag is ever reset, so a later answer on the same object delivers nothing either.
  if (unbrauchbar_ || gestoppt_) return false;
  while (!daten.empty()) {
    switch (zustand_) {
      case Zustand::Daten:
        if (!Daten(daten)) return false;
        break;
      case Zustand::Grenze:
        if (!GrenzZeichen(daten.front())) return false;
        daten.remove_prefix(1);
        break;
      case Zustand::Kopf:
        if (!KopfZeichen(daten.front())) return false;
        daten.remove_prefix(1);
        break;
      case Zustand::Schluss:
        // After the closing boundary of a multipart body comes nothing that counts;
        // after the one part of a 206, nothing may come at all.
        return mehrteilig_ || Verwirf();
    }
  }
  return true;
}

bool Bereichsantwort::Daten(std::string_view& daten) {
  // The minimum is taken in 64 bits, since a part may be longer than size_t can hold.
  const std::size_t anzahl = static_cast<std::size_t>(std::min<std::uint64_t>(daten.size(), teilEnde_ - teilStelle_));
  if (!Reiche(daten.substr(0, anzahl))) return false;
  daten.remove_prefix(anzahl);
  // Bytes beyond the announced end stay in the chunk: they must begin a boundary in a multipart
  // body, and discard a single part.
  if (teilStelle_ == teilEnde_) zustand_ = mehrteilig_ ? Zustand::Grenze : Zustand::Schluss;
  return true;
}

// Bytes of the current part: those at the places still wanted go to the receiver.
bool Bereichsantwort::Reiche(std::string_view stueck) {
  while (!stueck.empty()) {
    // For pieces 0 to 10 and 50 to 60 answered by one part 0 to 60, stelle_ jumps to 50 after the
    // first piece, so bytes 10 to 49 are dropped here.
    if (Fertig() || teilStelle_ < stelle_) {
      const std::uint64_t uebrig = Fertig() ? stueck.size() : stelle_ - teilStelle_;
      const std::size_t weg = static_cast<std::size_t>(std::min<std::uint64_t>(stueck.size(), uebrig));
      stueck.remove_prefix(weg);
      teilStelle_ += weg;
      continue;
    }
    // Here teilStelle_ equals stelle_: Teil refuses a later start, and the skipping above catches
    // up with an earlier one. Each call to the receiver stays within one piece.
    const Dateibereich& b = bereiche_[naechster_];
    const std::uint64_t ende = b.Anfang + b.Laenge;
    const std::size_t anzahl = static_cast<std::size_t>(std::min<std::uint64_t>(stueck.size(), ende - stelle_));
    if (!empfang_(naechster_, stelle_, stueck.substr(0, anzahl))) {
      // Neither place has moved yet, so the refused bytes do not count as delivered.
      gestoppt_ = true;
      return false;
    }
    stueck.remove_prefix(anzahl);
    teilStelle_ += anzahl;
    stelle_ += anzahl;
    if (stelle_ == ende && ++naechster_ < bereiche_.size()) stelle_ = bereiche_[naechster_].Anfang;
  }
  return true;
}

// "--grenze" then "\r\n" (a part follows) or "--" (the end), after the line
// break that ends the part before.
bool Bereichsantwort::GrenzZeichen(char zeichen) {
  // Line breaks are skipped only before the boundary begins; inside it they count as characters.
  if (puffer_.empty() && (zeichen == '\r' || zeichen == '\n')) return true;
  puffer_ += zeichen;
  // Comparing the prefix after each character discards a wrong line at its first differing byte,
  // so puffer_ cannot grow with foreign data.
  if (puffer_.size() <= grenze_.size()) return grenze_.compare(0, puffer_.size(), puffer_) == 0 || Verwirf();
  if (puffer_.size() < grenze_.size() + 2) return true;
  const std::string_view schluss = std::string_view(puffer_).substr(grenze_.size());
  puffer_.clear();
  if (schluss == "--") {
    zustand_ = Zustand::Schluss;
    return true;
  }
  if (schluss != "\r\n") return Verwirf();
  zustand_ = Zustand::Kopf;
  return true;
}

bool Bereichsantwort::KopfZeichen(char zeichen) {
  puffer_ += zeichen;
  // Bounds the buffer when the blank line never comes; a head of exactly 8192 bytes still passes.
  if (puffer_.size() > HoechstKopf) return Verwirf();
  if (!puffer_.ends_with("\r\n\r\n")) return true;
  const std::optional<HttpInhaltsbereich> bereich = BereichImKopf(puffer_);
  puffer_.clear();
  if (!bereich) return Verwirf();
  // The announced range decides: Teil either switches to Daten or discards the answer.
  return Teil(bereich->anfang, bereich->ende);
}

bool Bereichsantwort::Verwirf() noexcept {
  unbrauchbar_ = true;
  return false;
}

// The first boundary parameter decides, with a surrounding pair of quotes removed; empty or longer
// than 70 characters, it gives nothing. The result lacks the leading "--", which BeginneMehrteilig
// adds.
std::optional<std::string> Bereichsantwort::Grenze(std::string_view inhaltsart) {
  const std::size_t semikolon = inhaltsart.find(';');
  if (!text::GleichOhneAsciiFall(text::Trimme(inhaltsart.substr(0, semikolon)), "multipart/byteranges") ||
      semikolon == std::string_view::npos)
    return std::nullopt;
  std::string_view rest = inhaltsart.substr(semikolon + 1);
  while (!rest.empty()) {
    const std::size_t ende = rest.find(';');
    const std::string_view parameter = text::Trimme(rest.substr(0, ende));
    rest.remove_prefix(ende == std::string_view::npos ? rest.size() : ende + 1);
    const std::size_t gleich = parameter.find('=');
    if (gleich == std::string_view::npos || !text::GleichOhneAsciiFall(text::Trimme(parameter.substr(0, gleich)), "boundary"))
      continue;
    std::string_view wert = text::Trimme(parameter.substr(gleich + 1));
    if (wert.size() >= 2 && wert.front() == '"' && wert.back() == '"') wert = wert.substr(1, wert.size() - 2);
    if (wert.empty() || wert.size() > HoechstGrenze) return std::nullopt;
    return std::string(wert);
  }
  return std::nullopt;
}

}  // namespace velmar::aktualisierung
