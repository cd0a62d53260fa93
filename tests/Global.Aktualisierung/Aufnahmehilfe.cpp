/*
 * Builds update packages and checks folder trees for the tests. A published version starts as
 * files under temporary numbers, which sha256sum hashes in one call; each file is then renamed to
 * its hash, and a manifest listing them is zipped into a package with a matching order. The
 * fetcher later copies those files out by hash and keeps a tally in the same object. Tree
 * snapshots are plain maps, so two of them compare with ==.
 */
#include "Aufnahmehilfe.h"

#include <boost/json.hpp>

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "Plattform/Sha256.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Zip.h"

namespace velmar::test {

std::vector<std::string> Sha256Von(const std::vector<fs::path>& dateien) {
  std::vector<std::string> befehl{"sha256sum", "--"};
  for (const fs::path& d : dateien) befehl.push_back(d.string());
  const std::string ausgabe = FuehreOderWirf(befehl);
  // One line per file: 64 hexadecimal digits, two characters, the name.
  std::vector<std::string> werte;
  // The newline ending the last line moves anfang to the size of the text, so no empty entry is
  // added.
  for (std::size_t anfang = 0; anfang < ausgabe.size();) {
    const std::size_t ende = ausgabe.find('\n', anfang);
    werte.push_back(ausgabe.substr(anfang, 64));
    if (ende == std::string::npos) break;
    anfang = ende + 1;
  }
  if (werte.size() != dateien.size()) throw std::runtime_error("sha256sum: " + ausgabe);
  return werte;
}

std::string Sha256Von(const fs::path& datei) { return Sha256Von(std::vector<fs::path>{datei}).front(); }

aktualisierung::FassungsAuftrag Archivauftrag(const std::string& fassung, const fs::path& paket) {
  return {.Fassung = fassung,
          .Sha256 = Sha256Von(paket),
          .Signatur = {},
          .Url = "fassungen/" + fassung + "/linux-x64.paket",
          .Einzeldateien = false};
}

// An xorshift generator gives one byte per step, so a longer result with the same seed begins with
// the shorter one.
std::string Zufallsbytes(std::size_t anzahl, std::uint64_t saat) {
  std::string bytes(anzahl, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ (saat * 0x100000001B3ull);
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

std::string ShaDerBytes(std::string_view bytes) {
  Sha256 hash;
  hash.Fuege(bytes.data(), bytes.size());
  return hash.HexText();
}

Quellordner::Veroeffentlicht Quellordner::Veroeffentliche(const std::string& fassung,
                                                         const std::vector<Quelldatei>& dateien,
                                                         const std::string& rid) {
  const fs::path neu = ordner_ / "neu";
  std::vector<fs::path> namen;
  for (std::size_t i = 0; i < dateien.size(); ++i) {
    namen.push_back(neu / std::to_string(i));
    Schreibe(namen.back(), dateien[i].inhalt);
  }
  // Without file arguments sha256sum would read standard input, so an empty list skips the call.
  const std::vector<std::string> werte = namen.empty() ? std::vector<std::string>{} : Sha256Von(namen);
  boost::json::array liste;
  fs::create_directories(Dateien());
  for (std::size_t i = 0; i < dateien.size(); ++i) {
    // Files with equal content share one name here: the later rename replaces the earlier file,
    // while the manifest keeps both paths.
    fs::rename(namen[i], Dateien() / werte[i]);
    liste.push_back({{"pfad", dateien[i].pfad},
                     {"sha256", werte[i]},
                     {"groesse", static_cast<std::int64_t>(dateien[i].inhalt.size())}});
  }
  fs::remove_all(neu);
  boost::json::object rids;
  rids[rid] = {{"dateien", std::move(liste)}};
  const boost::json::object manifest{{"produkt", "studio"}, {"fassung", fassung}, {"rids", std::move(rids)}};
  return PaketMitManifest(fassung, boost::json::serialize(manifest));
}

Quellordner::Veroeffentlicht Quellordner::PaketMitManifest(const std::string& fassung, const std::string& manifest) {
  fs::create_directories(ordner_);
  // The counter gives each call its own file, paket1.zip then paket2.zip, even when a version is
  // published twice.
  const fs::path paket = ordner_ / ("paket" + std::to_string(++pakete_) + ".zip");
  BaueZip(paket, {{.name = "manifest.json", .inhalt = manifest}, {.name = "signatur.json", .inhalt = "{}"}});
  // The order holds the hash of the finished zip, so the zip must be written first.
  aktualisierung::FassungsAuftrag auftrag = Archivauftrag(fassung, paket);
  auftrag.Einzeldateien = true;
  return {paket, auftrag};
}

// The returned function keeps a pointer to this object, which must outlive it. A failed copy
// returns false and still appears in geholt, but adds nothing to geholteBytes.
aktualisierung::Paketaufnahme::Holen Quellordner::Holer() {
  return [this](const std::string& sha256, const fs::path& ziel, std::stop_token) {
    geholt.push_back(sha256);
    std::error_code fehler;
    fs::copy_file(Dateien() / sha256, ziel, fs::copy_options::overwrite_existing, fehler);
    if (fehler) return false;
    geholteBytes += fs::file_size(ziel);
    return true;
  };
}

namespace {

// In one read: trees of some megabytes are compared many times.
std::string LiesGanz(const fs::path& datei) {
  std::ifstream ein(datei, std::ios::binary);
  std::string inhalt(fs::file_size(datei), '\0');
  ein.read(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
  if (!ein) throw std::runtime_error("cannot read " + datei.string());
  return inhalt;
}

}  // namespace

// A missing folder gives the same empty map as an empty one.
std::map<std::string, std::string> Baum(const fs::path& ordner) {
  std::map<std::string, std::string> baum;
  if (!fs::exists(ordner)) return baum;
  for (auto it = fs::recursive_directory_iterator(ordner); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(ordner).generic_string();
    // Links are tested first because is_directory follows them and would record a link to a folder
    // as a folder.
    if (it->is_symlink()) {
      baum[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      baum[name] = "<ordner>";
    } else {
      baum[name] = LiesGanz(it->path());
    }
  }
  return baum;
}

}  // namespace velmar::test
