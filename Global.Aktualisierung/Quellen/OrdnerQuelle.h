// An update source lying in a folder: a local folder, a mounted drive or a network
// share, with the layout of Quellaufbau. Only regular files are read: a FIFO or a
// device where a file should be counts as missing. A share that stops answering
// cannot make a call wait for ever either: every look at the folder, and every read
// of a file on a share (Lesewache::KannHaengen), waits at most the stall time and
// ends at once on cancellation; the
// query then counts as not reached, a fetch as stalled. A copy that breaks (a failed
// or short read, a stall) is tried again as the settings allow and continues from
// the bytes it has while the file is the one it began (size, time of change and file
// identity unchanged); otherwise it starts over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Quellen/IQuelle.h"
#include "Global.Aktualisierung/Quellen/Teilziel.h"
#include "Plattform/Lesewache.h"

namespace velmar::aktualisierung {

class OrdnerQuelle final : public IQuelle {
 public:
  // Nothing is checked or opened here; relative addresses are joined to the folder.
  // Of the settings, the stall time and the tries count (the query has no limit of
  // its own beyond the stall time).
  explicit OrdnerQuelle(std::filesystem::path ordner, Quellfristen fristen = {});

  const std::filesystem::path& Ordner() const noexcept { return ordner_; }

  // Not reached when the folder does not exist, cannot be read or stopped
  // answering (Zielantwort::Stillstand); reached without an order when it holds no
  // usable "ziel.json" or order file.
  Zielantwort ZielAsync(const std::string& rid, std::stop_token abbruch) override;
  using IQuelle::HolenAsync;
  // HoleAsync without checksum; a partly written target is left for the caller to delete.
  bool HolenAsync(const std::string& relativ, const std::filesystem::path& ziel,
                  std::optional<std::uint64_t> hoechstens, std::stop_token abbruch) override;
  // A copy that breaks is continued (or started over) as the settings allow; with a
  // Merkdatei a later call continues it too. Stillstand when the folder stopped
  // answering at the last try. No length is compared beyond the file's own: the
  // intake's checksums find a file that changed while it was read.
  Holergebnis HoleAsync(const std::string& relativ, const std::filesystem::path& ziel, const Holweise& weise,
                        std::stop_token abbruch) override;
  // Pieces read from the file in place; NichtUnterstuetzt when the file is shorter
  // than a piece asks for.
  Bereichsausgang HoleBereicheAsync(const std::string& relativ, const std::vector<Dateibereich>& bereiche,
                                    const Bereichsempfang& empfang, std::stop_token abbruch) override;
  // The package file in the folder itself, opened once for reading; its reads are
  // watched (Deskriptor::Stillgestanden tells a stall after a failed intake).
  std::optional<Paketdatei> OeffneVorOrt(const std::string& relativ, std::uint64_t hoechstens,
                                         std::stop_token abbruch) override;
  // Reports are not transmitted: false at once.
  bool BerichtAsync(const Starterbericht& bericht, std::stop_token abbruch) override;

 private:
  // One pass of a copy of the file `von` into `teil`, from the bytes it keeps where
  // they belong to this file as it is now.
  Holversuch KopiereEinmal(const std::filesystem::path& von, Teilziel& teil, const std::stop_token& abbruch) const;
  dateien::Lesefrist Frist(const std::stop_token& abbruch) const { return {fristen_.Stillstand, abbruch}; }
  // Watches the reads of a file where its file system may hang; a local disk's are
  // read as they are, at full speed.
  void Bewache(dateien::Deskriptor& datei, const std::stop_token& abbruch) const;

  std::filesystem::path ordner_;
  Quellfristen fristen_;
};

}  // namespace velmar::aktualisierung
