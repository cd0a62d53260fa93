// What the intake tests share: packages and checksums made by independent tools
// (python3's zipfile, sha256sum), a folder laid out like an update source, and a
// picture of a whole folder tree to compare before and after.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Paketaufnahme.h"
#include "Global.Paketvertrag/FassungsAuftrag.h"

namespace velmar::test {

namespace fs = std::filesystem;

// Bytes that look random, the same for the same seed.
std::string Zufallsbytes(std::size_t anzahl, std::uint64_t saat);
// The SHA-256 of bytes in memory.
std::string ShaDerBytes(std::string_view bytes);

// SHA-256 of each file as sha256sum computes it, in the order given.
std::vector<std::string> Sha256Von(const std::vector<fs::path>& dateien);
std::string Sha256Von(const fs::path& datei);

// An archive-mode order for the package.
aktualisierung::FassungsAuftrag Archivauftrag(const std::string& fassung, const fs::path& paket);

struct Quelldatei {
  std::string pfad;
  std::string inhalt;
};

// A folder with the layout of an update source: "dateien/{sha256}" and one package
// per published version, whose "manifest.json" lists the files.
class Quellordner {
 public:
  explicit Quellordner(fs::path ordner) : ordner_(std::move(ordner)) {}

  struct Veroeffentlicht {
    fs::path paket;
    aktualisierung::FassungsAuftrag auftrag;
  };
  // Writes the files under "dateien/" and a package whose manifest lists them for `rid`.
  Veroeffentlicht Veroeffentliche(const std::string& fassung, const std::vector<Quelldatei>& dateien,
                                  const std::string& rid = "linux-x64");
  // A package holding only this "manifest.json" text.
  Veroeffentlicht PaketMitManifest(const std::string& fassung, const std::string& manifest);

  const fs::path& Ordner() const { return ordner_; }
  fs::path Dateien() const { return ordner_ / "dateien"; }

  // Fetches from "dateien/" by copying; records each SHA-256 asked for and the bytes it copied.
  aktualisierung::Paketaufnahme::Holen Holer();
  std::vector<std::string> geholt;
  std::uintmax_t geholteBytes = 0;

 private:
  fs::path ordner_;
  int pakete_ = 0;
};

// Every path below the folder ("/"-separated) with its content; folders as "<ordner>",
// links as "-> target".
std::map<std::string, std::string> Baum(const fs::path& ordner);

}  // namespace velmar::test
