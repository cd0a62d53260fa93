// A changed large file of a file-by-file intake assembled from what the store
// already has: the source's chunk map (Stueckkarte) says which pieces the new file
// consists of; pieces whose SHA-256 the installed version's files contain (the same
// path first, then its other large files) are copied from there, the others are
// fetched as ranges of "dateien/{sha256}", and the result counts only when it has
// exactly the size and SHA-256 of the signed manifest. Anything else (no map, a map
// that is not valid for the file, a source or server that serves no ranges, a range
// answered wrongly, a result that does not verify) leaves the file to be fetched whole.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"
#include "Global.Aktualisierung/Ablage/Stueckkarte.h"
#include "Global.Aktualisierung/Quellen/IQuelle.h"

namespace velmar::aktualisierung {

// The local pieces an intake may use: the files of one installed version, each cut
// at most once per intake and only when a map asks for pieces it might hold.
class Stueckvorrat {
 public:
  struct Fundstelle {
    std::filesystem::path Datei;
    std::uint64_t Anfang = 0;
  };

  Stueckvorrat() = default;
  // The files of the version folder as its stored manifest lists them.
  Stueckvorrat(std::filesystem::path ordner, std::vector<ManifestDatei> dateien);

  // For each piece of the map, where the version has those bytes, if anywhere: the
  // file at `pfad` is cut first, then other large files, closest in size first, until
  // every piece is found or they were read for `budget` bytes.
  std::vector<std::optional<Fundstelle>> Finde(const std::string& pfad, const Stueckkarte& karte,
                                               std::uint64_t budget, std::stop_token abbruch);
  // Whether Finde could find anything for a file at `pfad`: the version has that
  // path or any large file (else not even the map is worth asking for).
  bool KannHelfen(const std::string& pfad) const;

 private:
  struct Eintrag {
    std::filesystem::path datei;
    std::uint64_t groesse = 0;
    std::once_flag einmal;
    std::unordered_map<std::string, Stueck> stuecke;  // SHA-256 → the first piece with it
  };
  // The pieces of the file, cut on the first call.
  const Eintrag& Geschnitten(Eintrag& eintrag, std::stop_token abbruch);

  std::vector<std::unique_ptr<Eintrag>> eintraege_;
  std::unordered_map<std::string, Eintrag*> nachPfad_;
};

class Stueckbau {
 public:
  struct Vorgaben {
    std::size_t Bereiche = 64;  // ranges per file at most; nearer ones are joined
    double Budget = 2.0;        // other local files read, × the file's size
  };

  // `vorrat` is called once, on the first file that has a map; `arbeit` is a folder
  // for the maps while they are read (made when needed).
  Stueckbau(IQuelle& quelle, std::function<Stueckvorrat()> vorrat, std::filesystem::path arbeit, Vorgaben v);
  Stueckbau(IQuelle& quelle, std::function<Stueckvorrat()> vorrat, std::filesystem::path arbeit)
      : Stueckbau(quelle, std::move(vorrat), std::move(arbeit), Vorgaben{}) {}

  // Assembles the file at `ziel`; true only when it is there with exactly the
  // manifest's size and SHA-256 (checked here by reading it back), false when it
  // is to be fetched whole. Cancellation raises.
  bool Baue(const ManifestDatei& datei, const std::filesystem::path& ziel, std::stop_token abbruch);

 private:
  struct Bereich {
    std::uint64_t anfang = 0, ende = 0;
  };
  std::optional<Stueckkarte> HoleKarte(const ManifestDatei& datei, std::stop_token abbruch);
  static std::vector<Bereich> Plane(const Stueckkarte& karte,
                                    const std::vector<std::optional<Stueckvorrat::Fundstelle>>& funde,
                                    std::size_t hoechstens);
  bool HoleBereiche(const ManifestDatei& datei, const std::vector<Bereich>& bereiche, const dateien::Deskriptor& ziel,
                    const std::filesystem::path& name, std::stop_token abbruch);

  IQuelle& quelle_;
  std::function<Stueckvorrat()> machVorrat_;
  std::filesystem::path arbeit_;
  Vorgaben vorgaben_;
  std::once_flag vorratEinmal_;
  Stueckvorrat vorrat_;
  // Once the source served no range, no further file asks it for one.
  std::atomic<bool> ohneBereiche_{false};
  std::atomic<std::uint64_t> karten_{0};
};

}  // namespace velmar::aktualisierung
