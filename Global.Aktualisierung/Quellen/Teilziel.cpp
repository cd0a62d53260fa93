#include "Global.Aktualisierung/Quellen/Teilziel.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

namespace {

// "{address}\n{validator}\n": what the kept bytes are a beginning of.
constexpr std::uint64_t HoechstMerkdatei = 16 * 1024;

std::string Merktext(const std::string& herkunft, const std::string& merkmal) { return herkunft + '\n' + merkmal + '\n'; }

// The validator the file names for the resource, empty when it names none or another.
std::string LiesMerkmal(const fs::path& merkdatei, const std::string& herkunft) {
  if (merkdatei.empty() || !dateien::IstDatei(merkdatei)) return {};
  const std::optional<std::string> text = dateien::LiesTextBegrenzt(merkdatei, HoechstMerkdatei);
  if (!text) return {};
  const std::size_t zeile = text->find('\n');
  if (zeile == std::string::npos || std::string_view(*text).substr(0, zeile) != herkunft) return {};
  std::string merkmal = text->substr(zeile + 1);
  if (!merkmal.ends_with('\n')) return {};
  merkmal.pop_back();
  if (merkmal.find('\n') != std::string::npos) return {};
  return merkmal;
}

}  // namespace

Holergebnis Teilziel::HoleInVersuchen(const fs::path& ziel, const Holweise& weise, std::string herkunft,
                                      const Quellfristen& fristen, const std::stop_token& stop,
                                      const std::function<Holversuch(Teilziel&)>& einmal) {
  std::optional<Teilziel> teil;
  try {
    teil.emplace(ziel, weise, std::move(herkunft));
    for (int brueche = 0;; ++brueche) {
      const Holversuch versuch = einmal(*teil);
      switch (versuch) {
        case Holversuch::Fertig:
          return {Holausgang::Geholt, teil->Fertig(), false};
        case Holversuch::Gescheitert:
          teil->Vergiss();
          return {};
        case Holversuch::Unerreichbar:
          // Bytes kept from before wait for the source to come back.
          return {Holausgang::Gescheitert, {}, teil->Behalte()};
        case Holversuch::VonVorn:
          teil->VonVorn();
          break;
        default:
          break;
      }
      if (brueche == std::max(0, fristen.Versuche)) {
        const Holausgang ausgang = versuch == Holversuch::Stillstand ? Holausgang::Stillstand : Holausgang::Gescheitert;
        return {ausgang, {}, versuch != Holversuch::VonVorn && teil->Behalte()};
      }
      if (versuch != Holversuch::VonVorn && !fristen.Pausiere(brueche + 1, stop)) WirfAbbruch();
    }
  } catch (const Fehler& fehler) {
    if (!fehler.IstEinAusgabeOderZugriff()) throw;
    if (teil) teil->Vergiss();
    if (stop.stop_requested()) WirfAbbruch();
    Holergebnis gescheitert;
    gescheitert.Ursache = fehler.what();
    return gescheitert;
  }
}

Teilziel::Teilziel(fs::path ziel, const Holweise& weise, std::string herkunft)
    : ziel_(std::move(ziel)), weise_(weise), herkunft_(std::move(herkunft)) {
  if (weise_.Pruefsumme) sha_ = std::make_unique<Sha256>();
  merkmal_ = LiesMerkmal(weise_.Merkdatei, herkunft_);
  const std::optional<std::uint64_t> groesse = merkmal_.empty() ? 0 : dateien::Dateigroesse(ziel_);
  if (!groesse || (weise_.Hoechstens && *groesse > *weise_.Hoechstens)) return;
  behalten_ = *groesse;
}

void Teilziel::Neu(std::string merkmal, std::optional<std::uint64_t> gesamt) {
  Vergiss();
  if (datei_) {
    datei_->Leere();
  } else {
    datei_.emplace(ziel_);
  }
  behalten_ = 0;
  if (weise_.Pruefsumme) sha_ = std::make_unique<Sha256>();
  gehasht_ = 0;
  gesamt_ = gesamt.value_or(0);
  merkmal_ = std::move(merkmal);
  if (!merkmal_.empty() && !weise_.Merkdatei.empty())
    dateien::ErsetzeAtomar(weise_.Merkdatei, Merktext(herkunft_, merkmal_));
}

void Teilziel::Weiter(std::uint64_t gesamt) {
  gesamt_ = gesamt;
  if (!datei_) OeffneFortsetzend();
  HasheBehaltene();
  // The display goes on from the bytes kept, before the first new one arrives.
  Melde();
}

void Teilziel::OeffneFortsetzend() {
  datei_.emplace(ziel_, dateien::Zieldatei::Beginn::Fortsetzen);
  // The file may have grown or shrunk since it was measured; only the bytes that
  // were judged are built on.
  if (datei_->Geschrieben() != behalten_) {
    datei_->Leere();
    throw Fehler(Fehlerart::EinAusgabe, Bei("Fortsetzen", ziel_) + ": die Datei hat sich geändert");
  }
}

// The bytes a former process wrote are read once, so that the checksum covers the
// whole file without a second pass over it at the end.
void Teilziel::HasheBehaltene() {
  if (!sha_ || gehasht_ == datei_->Geschrieben()) return;
  const dateien::Deskriptor lesen = dateien::OeffneZumLesen(ziel_);
  std::vector<char> puffer(256 * 1024);
  while (gehasht_ < datei_->Geschrieben()) {
    const std::size_t n = lesen.Lies(puffer.data(), std::min<std::uint64_t>(puffer.size(), datei_->Geschrieben() - gehasht_), ziel_);
    if (n == 0) throw Fehler(Fehlerart::EinAusgabe, Bei("Lesen", ziel_) + ": kürzer als erwartet");
    sha_->Fuege(puffer.data(), n);
    gehasht_ += n;
  }
}

void Teilziel::Schreibe(std::string_view daten) {
  if (!datei_) Neu({}, std::nullopt);
  datei_->Schreibe(daten);
  if (sha_) {
    sha_->Fuege(daten.data(), daten.size());
    gehasht_ += daten.size();
  }
  Melde();
}

void Teilziel::Melde() const {
  if (weise_.Fortschritt) weise_.Fortschritt(datei_->Geschrieben(), gesamt_);
}

std::string Teilziel::Fertig() {
  if (!datei_) Neu({}, std::nullopt);
  datei_->Schliesse();
  Vergiss();
  return sha_ ? sha_->HexText() : std::string();
}

void Teilziel::Vergiss() noexcept {
  if (!weise_.Merkdatei.empty()) dateien::TryEntferneBaum(weise_.Merkdatei);
}

void Teilziel::VonVorn() noexcept {
  Vergiss();
  merkmal_.clear();
  behalten_ = 0;
}

bool Teilziel::Behalte() noexcept {
  try {
    if (datei_) {
      behalten_ = datei_->Geschrieben();
      datei_->Schliesse();
    }
  } catch (...) {
    merkmal_.clear();
  }
  datei_.reset();
  if (merkmal_.empty() || weise_.Merkdatei.empty()) {
    Vergiss();
    return false;
  }
  return true;
}

}  // namespace velmar::aktualisierung
