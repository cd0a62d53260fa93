/*
 * Turns the switch state into JSON text and back, and hands out the one shared empty state.
 * AusJson reads the fields through a single record reader that gathers type errors and asks for
 * its verdict at the end, so one bad value discards the whole state in favour of Leer(). ZuJson
 * writes the same four keys that AusJson reads.
 */
#include "Global.Aktualisierung/Ablage/Stand.h"

#include <boost/json.hpp>

#include <utility>

#include "Plattform/Dateien.h"
#include "Plattform/Json.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace bj = boost::json;

namespace {

// A probation record from its JSON value; nothing for null. A value of the wrong type
// fails the reader of the whole state.
std::optional<Probe> LiesProbe(const bj::value* wert, json::Satzleser& stand) {
  if (wert == nullptr || wert->is_null()) return std::nullopt;
  json::Satzleser satz(*wert);
  Probe probe;
  probe.Fassung = satz.Text("fassung").value_or("");
  probe.Seit = satz.Zeit("seit").value_or(Zeitpunkt{});
  probe.Abstuerze = satz.Int32("abstuerze");
  // The nested reader keeps its own error mark; passing it on lets the check in AusJson see it,
  // and the half-filled probation is discarded with the state.
  if (satz.Fehlerhaft()) stand.Scheitere();
  return probe;
}

// Null entries mark nothing; they are left out rather than discarding the whole list.
std::vector<std::string> OhneNull(std::optional<std::vector<std::optional<std::string>>> liste) {
  std::vector<std::string> ergebnis;
  if (!liste) return ergebnis;
  for (auto& eintrag : *liste)
    if (eintrag) ergebnis.push_back(std::move(*eintrag));
  return ergebnis;
}

}  // namespace

// The local static is built once, even when threads race for it; later calls return the same
// pointer.
const StandZeiger& Stand::Leer() {
  static const StandZeiger leer = std::make_shared<const Stand>();
  return leer;
}

StandZeiger Stand::Neu(Stand wert) { return std::make_shared<const Stand>(std::move(wert)); }

StandZeiger Stand::AusJson(std::string_view text) {
  text = dateien::OhneBom(text);
  if (text::IstNurLeerraum(text)) return Leer();
  const json::Dokument dokument = json::LiesStreng(text);
  if (!dokument.wert || dokument.wert->is_null()) return Leer();

  json::Satzleser satz(*dokument.wert);
  Stand stand;
  stand.Aktiv = satz.Text("aktiv");
  stand.Vorher = satz.Text("vorher");
  stand.Probe = LiesProbe(satz.Wert("probe"), satz);
  stand.Gesperrt = OhneNull(satz.Texte("gesperrt"));
  // Asked after the last read, since any field may set the mark. A text like
  // {"aktiv":null,"gesperrt":[null]} equals the default state once OhneNull has run; returning the
  // shared pointer keeps pointer comparison meaningful.
  if (satz.Fehlerhaft() || stand == *Leer()) return Leer();
  return Neu(std::move(stand));
}

std::string Stand::ZuJson(const Stand& stand) {
  // Stays null without a probation, which LiesProbe reads back as none.
  bj::value probe = nullptr;
  if (stand.Probe) {
    probe = bj::object{{"fassung", stand.Probe->Fassung},
                       {"seit", json::ZeitWert(stand.Probe->Seit)},
                       {"abstuerze", stand.Probe->Abstuerze}};
  }
  bj::array gesperrt;
  for (const auto& eintrag : stand.Gesperrt) gesperrt.emplace_back(eintrag);

  bj::object objekt;
  objekt["aktiv"] = json::TextOderNull(stand.Aktiv);
  objekt["vorher"] = json::TextOderNull(stand.Vorher);
  objekt["probe"] = std::move(probe);
  objekt["gesperrt"] = std::move(gesperrt);
  return json::Schreibe(objekt);
}

}  // namespace velmar::aktualisierung
