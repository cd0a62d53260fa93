#include "Global.Aktualisierung/Ablage/Manifestleser.h"

#include <boost/json/basic_parser_impl.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Plattform/Json.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace {

namespace bj = boost::json;

// The name read in the text is the name meant, ignoring case. The exact
// spelling, which the store and the publishing tools write, needs no folding.
bool Heisst(std::string_view schluessel, std::string_view name) {
  return schluessel == name || text::GleichOhneFall(schluessel, name);
}

// What a field of the record holds after its last occurrence.
enum class Belegung : std::uint8_t {
  Leer,   // missing or null
  Wert,   // a value of the right type
  Falsch  // a value of the wrong JSON type
};

struct Textfeld {
  Belegung belegung = Belegung::Leer;
  std::string text;
};

// One file entry while it is read.
struct Dateifelder {
  Textfeld pfad;
  Textfeld sha256;
  Belegung groesse = Belegung::Leer;
  std::int64_t zahl = 0;

  // The first field of the wrong type in the order the record reader takes them.
  const char* Falsch() const {
    if (pfad.belegung == Belegung::Falsch) return "pfad";
    if (sha256.belegung == Belegung::Falsch) return "sha256";
    if (groesse == Belegung::Falsch) return "groesse";
    return nullptr;
  }
};

// One identifier: its value, its "dateien", the entries kept, and the first
// entry of the wrong type (its position and field; no field: the entry itself).
struct Ridlesung {
  std::string rid;
  Belegung art = Belegung::Leer;
  Belegung dateien = Belegung::Leer;
  std::vector<std::optional<ManifestDatei>> eintraege;
  std::optional<std::pair<std::size_t, const char*>> falscherEintrag;

  void Leere() {
    art = dateien = Belegung::Leer;
    eintraege.clear();
    falscherEintrag.reset();
  }
};

// Where a value stands, and so what of it is kept.
enum class Ort : std::uint8_t {
  Wurzel,         // the document
  Produkt,        // the manifest's fields
  Fassung,
  MindestStarter,
  Rids,           // the object of identifiers
  Rid,            // one identifier's value
  Dateien,        // one identifier's "dateien"
  Datei,          // one entry of the list
  Pfad,           // an entry's fields
  Sha256,
  Groesse,
  Weg,            // nothing the checks look at: read and dropped
};

// Takes the reader's events into the record.
class Aufnehmer {
 public:
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  bool unendlich = false;  // a number beyond the range of a double, anywhere
  bool null = false;
  bool wurzelFalsch = false;
  Textfeld produkt, fassung, mindestStarter;
  Belegung rids = Belegung::Leer;
  std::vector<Ridlesung> ridlesungen;

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }

  bool on_object_begin(bj::error_code&) { return Beginne(true); }
  bool on_object_end(std::size_t, bj::error_code&) { return Ende(); }
  bool on_array_begin(bj::error_code&) { return Beginne(false); }
  bool on_array_end(std::size_t, bj::error_code&) { return Ende(); }

  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    if (Behaelt()) teil_.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
    if (!Behaelt()) return true;
    std::string_view schluessel(s.data(), s.size());
    if (!teil_.empty()) {
      teil_.append(s.data(), s.size());
      schluessel = teil_;
    }
    stapel_.back().kind = KindImObjekt(schluessel);
    teil_.clear();
    return true;
  }
  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    if (NimmtText(Naechstes())) teil_.append(s.data(), s.size());
    return true;
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
    const Ort ort = Naechstes();
    if (NimmtText(ort)) {
      std::string_view ganz(s.data(), s.size());
      if (!teil_.empty()) {
        teil_.append(s.data(), s.size());
        ganz = teil_;
      }
      Text(ort, ganz);
      teil_.clear();
    } else {
      Skalar(ort);
    }
    return true;
  }
  bool on_number_part(bj::string_view, bj::error_code&) { return true; }
  bool on_int64(std::int64_t i, bj::string_view, bj::error_code&) { return Zahl(i); }
  bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code&) {
    // Above the range of int64: no size of a file, so of the wrong type there.
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? Zahl(static_cast<std::int64_t>(u))
               : Skalar(Naechstes());
  }
  bool on_double(double d, bj::string_view, bj::error_code&) {
    if (!std::isfinite(d)) unendlich = true;
    return Skalar(Naechstes());
  }
  bool on_bool(bool, bj::error_code&) { return Skalar(Naechstes()); }
  bool on_null(bj::error_code&) { return Null(Naechstes()); }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

 private:
  struct Rahmen {
    Ort ort;
    bool objekt;
    Ort kind = Ort::Weg;        // objects: where the value of the last key goes
    std::size_t elemente = 0;   // lists: elements so far, kept or not
  };

  // Whether the events inside the innermost container matter at all.
  bool Behaelt() const { return stapel_.empty() || stapel_.back().ort != Ort::Weg; }

  // Where the next value goes.
  Ort Naechstes() const {
    if (stapel_.empty()) return Ort::Wurzel;
    const Rahmen& r = stapel_.back();
    if (r.objekt) return r.kind;
    if (r.ort == Ort::Dateien) return r.elemente <= Fassungsmanifest::HoechstDateien ? Ort::Datei : Ort::Weg;
    return Ort::Weg;
  }

  static bool NimmtText(Ort ort) {
    return ort == Ort::Produkt || ort == Ort::Fassung || ort == Ort::MindestStarter || ort == Ort::Pfad ||
           ort == Ort::Sha256 || ort == Ort::Groesse;
  }

  Ort KindImObjekt(std::string_view k) {
    switch (stapel_.back().ort) {
      case Ort::Wurzel:
        if (Heisst(k, "produkt")) return Ort::Produkt;
        if (Heisst(k, "fassung")) return Ort::Fassung;
        if (Heisst(k, "mindestStarter")) return Ort::MindestStarter;
        return Heisst(k, "rids") ? Ort::Rids : Ort::Weg;
      case Ort::Rids:
        return WaehleRid(k) ? Ort::Rid : Ort::Weg;
      case Ort::Rid:
        return Heisst(k, "dateien") ? Ort::Dateien : Ort::Weg;
      case Ort::Datei:
        if (Heisst(k, "pfad")) return Ort::Pfad;
        if (Heisst(k, "sha256")) return Ort::Sha256;
        return Heisst(k, "groesse") ? Ort::Groesse : Ort::Weg;
      default:
        return Ort::Weg;
    }
  }

  // Identifiers are compared exactly; the last of one name wins, in the place of
  // the first. Past the limit, a new name is dropped.
  bool WaehleRid(std::string_view k) {
    for (std::size_t i = 0; i < ridlesungen.size(); ++i) {
      if (ridlesungen[i].rid == k) {
        aktuelleRid_ = i;
        return true;
      }
    }
    if (ridlesungen.size() >= Manifestleser::HoechstRids) return false;
    aktuelleRid_ = ridlesungen.size();
    ridlesungen.emplace_back().rid = std::string(k);
    return true;
  }

  Ridlesung& Rid() { return ridlesungen[aktuelleRid_]; }

  // A container begins where the next value goes. One of the kind that belongs
  // there is read into the record; any other is of the wrong type there, and
  // like everything where nothing belongs it is read for its syntax only.
  bool Beginne(bool objekt) {
    const Ort ort = Naechstes();
    Ort innen = Ort::Weg;
    switch (ort) {
      case Ort::Wurzel:
        if (objekt) innen = Ort::Wurzel;
        else wurzelFalsch = true;
        break;
      case Ort::Rids:
        ridlesungen.clear();
        rids = objekt ? Belegung::Wert : Belegung::Falsch;
        if (objekt) innen = Ort::Rids;
        break;
      case Ort::Rid:
        Rid().Leere();
        Rid().art = objekt ? Belegung::Wert : Belegung::Falsch;
        if (objekt) innen = Ort::Rid;
        break;
      case Ort::Dateien:
        Rid().dateien = objekt ? Belegung::Falsch : Belegung::Wert;
        Rid().eintraege.clear();
        Rid().falscherEintrag.reset();
        if (!objekt) innen = Ort::Dateien;
        break;
      case Ort::Datei:
        if (objekt) {
          innen = Ort::Datei;
          datei_ = Dateifelder{};
        } else {
          Eintrag(std::nullopt, "");
        }
        break;
      case Ort::Weg:
        break;
      default:
        Falsch(ort);
    }
    stapel_.push_back(Rahmen{innen, objekt});
    return true;
  }

  bool Ende() {
    const Ort ort = stapel_.back().ort;
    stapel_.pop_back();
    Zaehle();
    if (ort == Ort::Datei) {
      const char* falsch = datei_.Falsch();
      ManifestDatei datei{std::move(datei_.pfad.text), std::move(datei_.sha256.text), datei_.zahl};
      Eintrag(std::move(datei), falsch);
    }
    return true;
  }

  // An element of a list counts whether it is kept or not.
  void Zaehle() {
    if (!stapel_.empty() && !stapel_.back().objekt) ++stapel_.back().elemente;
  }

  // One entry of the current identifier's list; `falsch` names its field of the
  // wrong type ("" for the entry itself), nullptr when there is none.
  void Eintrag(std::optional<ManifestDatei> datei, const char* falsch) {
    Ridlesung& rid = Rid();
    if (falsch != nullptr && !rid.falscherEintrag) rid.falscherEintrag.emplace(rid.eintraege.size(), falsch);
    rid.eintraege.push_back(std::move(datei));
  }

  void Text(Ort ort, std::string_view wert) {
    Zaehle();
    switch (ort) {
      case Ort::Produkt: produkt = {Belegung::Wert, std::string(wert)}; break;
      case Ort::Fassung: fassung = {Belegung::Wert, std::string(wert)}; break;
      case Ort::MindestStarter: mindestStarter = {Belegung::Wert, std::string(wert)}; break;
      case Ort::Pfad: datei_.pfad = {Belegung::Wert, std::string(wert)}; break;
      case Ort::Sha256: datei_.sha256 = {Belegung::Wert, std::string(wert)}; break;
      case Ort::Groesse: {
        // Sizes may also come as texts holding an integer.
        const std::optional<std::int64_t> zahl = json::GanzzahlAusText(wert);
        datei_.groesse = zahl ? Belegung::Wert : Belegung::Falsch;
        datei_.zahl = zahl.value_or(0);
        break;
      }
      default: break;
    }
  }

  bool Zahl(std::int64_t zahl) {
    const Ort ort = Naechstes();
    if (ort != Ort::Groesse) return Skalar(ort);
    Zaehle();
    datei_.groesse = Belegung::Wert;
    datei_.zahl = zahl;
    return true;
  }

  // A scalar where a text, a size or a container belongs: of the wrong type.
  bool Skalar(Ort ort) {
    if (ort == Ort::Wurzel) {
      wurzelFalsch = true;
    } else if (ort == Ort::Datei) {
      Eintrag(std::nullopt, "");
    } else if (ort != Ort::Weg) {
      Falsch(ort);
    }
    Zaehle();
    return true;
  }

  bool Null(Ort ort) {
    switch (ort) {
      case Ort::Wurzel: null = true; break;
      case Ort::Produkt: produkt = {}; break;
      case Ort::Fassung: fassung = {}; break;
      case Ort::MindestStarter: mindestStarter = {}; break;
      case Ort::Rids:
        ridlesungen.clear();
        rids = Belegung::Leer;
        break;
      case Ort::Rid: Rid().Leere(); break;
      case Ort::Dateien:
        Rid().dateien = Belegung::Leer;
        Rid().eintraege.clear();
        Rid().falscherEintrag.reset();
        break;
      case Ort::Datei: Eintrag(std::nullopt, nullptr); break;
      case Ort::Pfad: datei_.pfad = {}; break;
      case Ort::Sha256: datei_.sha256 = {}; break;
      case Ort::Groesse:
        datei_.groesse = Belegung::Leer;
        datei_.zahl = 0;
        break;
      default: break;
    }
    Zaehle();
    return true;
  }

  // A value of the wrong type in a field: it wins over what an earlier
  // occurrence of the field held, as any last occurrence does.
  void Falsch(Ort ort) {
    switch (ort) {
      case Ort::Produkt: produkt = {Belegung::Falsch, {}}; break;
      case Ort::Fassung: fassung = {Belegung::Falsch, {}}; break;
      case Ort::MindestStarter: mindestStarter = {Belegung::Falsch, {}}; break;
      case Ort::Rids:
        ridlesungen.clear();
        rids = Belegung::Falsch;
        break;
      case Ort::Rid:
        Rid().Leere();
        Rid().art = Belegung::Falsch;
        break;
      case Ort::Dateien:
        Rid().eintraege.clear();
        Rid().falscherEintrag.reset();
        Rid().dateien = Belegung::Falsch;
        break;
      case Ort::Pfad: datei_.pfad = {Belegung::Falsch, {}}; break;
      case Ort::Sha256: datei_.sha256 = {Belegung::Falsch, {}}; break;
      case Ort::Groesse: datei_.groesse = Belegung::Falsch; break;
      default: break;
    }
  }

  std::vector<Rahmen> stapel_;
  std::string teil_;
  std::size_t aktuelleRid_ = 0;
  Dateifelder datei_;
};

// The first value of the wrong type, in the order the record is taken.
std::optional<std::string> ErsterTypfehler(const Aufnehmer& a) {
  if (a.wurzelFalsch) return "$";
  if (a.produkt.belegung == Belegung::Falsch) return "$.produkt";
  if (a.fassung.belegung == Belegung::Falsch) return "$.fassung";
  if (a.mindestStarter.belegung == Belegung::Falsch) return "$.mindestStarter";
  if (a.rids == Belegung::Falsch) return "$.rids";
  for (const Ridlesung& rid : a.ridlesungen) {
    const std::string ort = "$.rids." + rid.rid;
    if (rid.art == Belegung::Falsch) return ort;
    if (rid.dateien == Belegung::Falsch) return ort + ".dateien";
    if (rid.falscherEintrag) {
      const auto& [stelle, feld] = *rid.falscherEintrag;
      std::string hier = ort + ".dateien[" + std::to_string(stelle) + "]";
      if (*feld != '\0') hier += std::string(".") + feld;
      return hier;
    }
  }
  return std::nullopt;
}

Fassungsmanifest Satz(Aufnehmer& a) {
  Fassungsmanifest m;
  m.Produkt = std::move(a.produkt.text);
  m.Fassung = std::move(a.fassung.text);
  if (a.mindestStarter.belegung == Belegung::Wert) m.MindestStarter = std::move(a.mindestStarter.text);
  m.Rids.reserve(a.ridlesungen.size());
  for (Ridlesung& rid : a.ridlesungen) m.Rids.emplace_back(std::move(rid.rid), RidInhalt{std::move(rid.eintraege)});
  return m;
}

}  // namespace

Manifestlesung Manifestleser::Lies(std::string_view text, std::size_t tiefe) {
  Manifestlesung lesung;
  try {
    bj::basic_parser<Aufnehmer> leser(json::StrengeOptionen(tiefe));
    bj::error_code ec;
    const std::size_t gelesen = leser.write_some(false, text.data(), text.size(), ec);
    if (!ec && gelesen < text.size()) ec = bj::error::extra_data;
    if (ec) {
      lesung.syntaxfehler = json::MitStelle(ec, text, gelesen);
      return lesung;
    }
    Aufnehmer& aufnehmer = leser.handler();
    if (aufnehmer.unendlich) {
      lesung.syntaxfehler = bj::error_code(bj::error::exponent_overflow).message();
      return lesung;
    }
    lesung.null = aufnehmer.null;
    lesung.typfehler = ErsterTypfehler(aufnehmer);
    if (!lesung.null && !lesung.typfehler) lesung.manifest = Satz(aufnehmer);
  } catch (const boost::system::system_error& e) {
    lesung.syntaxfehler = e.code().message();
  } catch (const std::length_error& e) {
    lesung.syntaxfehler = e.what();
  }
  return lesung;
}

}  // namespace velmar::aktualisierung
