#include "Global.Aktualisierung/Ablage/Manifestdokument.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"
#include "Plattform/Text.h"

namespace velmar::aktualisierung {

namespace {

namespace bj = boost::json;

// Where a value stands in the manifest, and so what of it is kept.
enum class Ort {
  Wurzel,   // the manifest object
  Feld,     // a field the reader takes as a scalar ("produkt", "pfad", ...)
  Rids,     // the object of identifiers
  Rid,      // one identifier's object
  Dateien,  // one identifier's list of files
  Datei,    // one file's object
  Leer,     // a container where none belongs: kept empty, for its kind alone
  Weg,      // nothing the reader looks at: read and dropped
};

bool Heisst(std::string_view schluessel, std::initializer_list<std::string_view> namen) {
  for (std::string_view name : namen)
    if (text::GleichOhneFall(schluessel, name)) return true;
  return false;
}

// Builds the kept part of the document while the reader walks it.
class Beschneider {
 public:
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);

  bj::storage_ptr speicher = bj::make_shared_resource<bj::monotonic_resource>();
  bj::value ergebnis;
  bool unendlich = false;  // a number beyond the range of a double, anywhere

  bool on_document_begin(bj::error_code&) { return true; }
  bool on_document_end(bj::error_code&) { return true; }

  bool on_object_begin(bj::error_code&) { return Beginne(true); }
  bool on_object_end(std::size_t, bj::error_code&) { return Ende(); }
  bool on_array_begin(bj::error_code&) { return Beginne(false); }
  bool on_array_end(std::size_t, bj::error_code&) { return Ende(); }

  bool on_key_part(bj::string_view s, std::size_t, bj::error_code&) {
    teil_.append(s.data(), s.size());
    return true;
  }
  bool on_key(bj::string_view s, std::size_t, bj::error_code&) {
    teil_.append(s.data(), s.size());
    Rahmen& r = stapel_.back();
    r.schluessel = std::move(teil_);
    teil_.clear();
    r.kind = KindImObjekt(r);
    return true;
  }
  bool on_string_part(bj::string_view s, std::size_t, bj::error_code&) {
    if (Naechstes() != Ort::Weg) teil_.append(s.data(), s.size());
    return true;
  }
  bool on_string(bj::string_view s, std::size_t, bj::error_code&) {
    if (Naechstes() != Ort::Weg) {
      teil_.append(s.data(), s.size());
      Lege(bj::value(bj::string(teil_, speicher), speicher));
    } else {
      Zaehle();
    }
    teil_.clear();
    return true;
  }
  bool on_number_part(bj::string_view, bj::error_code&) { return true; }
  bool on_int64(std::int64_t i, bj::string_view, bj::error_code&) { return Skalar(bj::value(i, speicher)); }
  bool on_uint64(std::uint64_t u, bj::string_view, bj::error_code&) { return Skalar(bj::value(u, speicher)); }
  bool on_double(double d, bj::string_view, bj::error_code&) {
    if (!std::isfinite(d)) unendlich = true;
    return Skalar(bj::value(d, speicher));
  }
  bool on_bool(bool b, bj::error_code&) { return Skalar(bj::value(b, speicher)); }
  bool on_null(bj::error_code&) { return Skalar(bj::value(nullptr, speicher)); }
  bool on_comment_part(bj::string_view, bj::error_code&) { return true; }
  bool on_comment(bj::string_view, bj::error_code&) { return true; }

 private:
  struct Rahmen {
    Ort ort;
    bj::value wert;          // the container being built; null when dropped
    std::string schluessel;  // objects: the key whose value comes next
    Ort kind = Ort::Weg;     // objects: where that value goes
    std::size_t elemente = 0;
  };

  // Where the next value goes.
  Ort Naechstes() const {
    if (stapel_.empty()) return Ort::Wurzel;
    const Rahmen& r = stapel_.back();
    if (r.wert.is_object()) return r.kind;
    if (r.ort == Ort::Dateien) return r.elemente <= Fassungsmanifest::HoechstDateien ? Ort::Datei : Ort::Weg;
    return Ort::Weg;
  }

  Ort KindImObjekt(const Rahmen& r) const {
    const std::string& k = r.schluessel;
    switch (r.ort) {
      case Ort::Wurzel:
        if (Heisst(k, {"produkt", "fassung", "mindestStarter"})) return Ort::Feld;
        return Heisst(k, {"rids"}) ? Ort::Rids : Ort::Weg;
      case Ort::Rids: {
        const bj::object& rids = r.wert.get_object();
        return rids.contains(k) || rids.size() < Manifestdokument::HoechstRids ? Ort::Rid : Ort::Weg;
      }
      case Ort::Rid:
        return Heisst(k, {"dateien"}) ? Ort::Dateien : Ort::Weg;
      case Ort::Datei:
        return Heisst(k, {"pfad", "sha256", "groesse"}) ? Ort::Feld : Ort::Weg;
      default:
        return Ort::Weg;
    }
  }

  bool Beginne(bool objekt) {
    Ort ort = Naechstes();
    const bool erwartetObjekt = ort == Ort::Wurzel || ort == Ort::Rids || ort == Ort::Rid || ort == Ort::Datei;
    if (ort == Ort::Feld || (ort == Ort::Dateien && objekt) || (erwartetObjekt && !objekt)) ort = Ort::Leer;
    Rahmen r{ort, bj::value(speicher), {}, Ort::Weg, 0};
    if (ort != Ort::Weg) {
      if (objekt)
        r.wert.emplace_object();
      else
        r.wert.emplace_array();
    }
    stapel_.push_back(std::move(r));
    return true;
  }

  bool Ende() {
    Rahmen r = std::move(stapel_.back());
    stapel_.pop_back();
    if (r.ort == Ort::Weg) {
      Zaehle();
      return true;
    }
    Lege(std::move(r.wert));
    return true;
  }

  bool Skalar(bj::value wert) {
    if (Naechstes() != Ort::Weg)
      Lege(std::move(wert));
    else
      Zaehle();
    return true;
  }

  // A dropped value still counts as an element of its list.
  void Zaehle() {
    if (!stapel_.empty() && stapel_.back().wert.is_array()) ++stapel_.back().elemente;
  }

  void Lege(bj::value wert) {
    if (stapel_.empty()) {
      ergebnis = std::move(wert);
      return;
    }
    Rahmen& r = stapel_.back();
    if (r.wert.is_array()) {
      ++r.elemente;
      r.wert.get_array().push_back(std::move(wert));
      return;
    }
    bj::object& objekt = r.wert.get_object();
    if (r.ort == Ort::Rids) {
      // Identifiers are compared exactly; the last of one name wins, in the place of the first.
      objekt.insert_or_assign(r.schluessel, std::move(wert));
      return;
    }
    // The reader takes the last of the names that match ignoring case: the others go.
    for (auto it = objekt.begin(); it != objekt.end();) {
      if (text::GleichOhneFall(it->key(), r.schluessel))
        it = objekt.erase(it);
      else
        ++it;
    }
    objekt.emplace(r.schluessel, std::move(wert));
  }

  std::vector<Rahmen> stapel_;
  std::string teil_;
};

}  // namespace

json::Dokument Manifestdokument::Lies(std::string_view text, std::size_t tiefe) {
  bj::parse_options optionen;
  optionen.max_depth = tiefe;
  optionen.allow_comments = false;
  optionen.allow_trailing_commas = false;
  optionen.allow_invalid_utf8 = false;
  json::Dokument dokument;
  try {
    bj::basic_parser<Beschneider> leser(optionen);
    bj::error_code ec;
    const std::size_t gelesen = leser.write_some(false, text.data(), text.size(), ec);
    if (!ec && gelesen < text.size()) ec = bj::error::extra_data;
    if (ec) {
      dokument.fehler = json::MitStelle(ec, text, gelesen);
      return dokument;
    }
    if (leser.handler().unendlich) {
      dokument.fehler = bj::error_code(bj::error::exponent_overflow).message();
      return dokument;
    }
    dokument.wert = std::move(leser.handler().ergebnis);
  } catch (const boost::system::system_error& e) {
    dokument.fehler = e.code().message();
  } catch (const std::length_error& e) {
    dokument.fehler = e.what();
  }
  return dokument;
}

}  // namespace velmar::aktualisierung
