// An update source lying in a folder: a local folder, a mounted drive or a network
// share, with the layout of Quellaufbau. Only regular files are read: a FIFO or a
// device where a file should be counts as missing, so nothing in the folder can
// make a read wait for ever.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Quellen/IQuelle.h"

namespace velmar::aktualisierung {

class OrdnerQuelle final : public IQuelle {
 public:
  // Nothing is checked or opened here; relative addresses are joined to the folder.
  explicit OrdnerQuelle(std::filesystem::path ordner);

  const std::filesystem::path& Ordner() const noexcept { return ordner_; }

  // Not reached when the folder does not exist or cannot be read; reached
  // without an order when it holds no usable "ziel.json" or order file.
  Zielantwort ZielAsync(const std::string& rid, std::stop_token abbruch) override;
  using IQuelle::HolenAsync;
  // No length is compared: the intake's checksums find a truncated copy. A partly
  // written target is left for the caller to delete.
  bool HolenAsync(const std::string& relativ, const std::filesystem::path& ziel,
                  std::optional<std::uint64_t> hoechstens, std::stop_token abbruch) override;
  // Pieces read from the file in place; NichtUnterstuetzt when the file is shorter
  // than a piece asks for.
  Bereichsausgang HoleBereicheAsync(const std::string& relativ, const std::vector<Dateibereich>& bereiche,
                                    const Bereichsempfang& empfang, std::stop_token abbruch) override;
  // The package file in the folder itself, opened once for reading.
  std::optional<Paketdatei> OeffneVorOrt(const std::string& relativ, std::uint64_t hoechstens,
                                         std::stop_token abbruch) override;
  // Reports are not transmitted: false at once.
  bool BerichtAsync(const Starterbericht& bericht, std::stop_token abbruch) override;

 private:
  // Copies the regular file `von` into `nach`; false beyond `hoechstens`.
  static bool KopiereAsync(const std::filesystem::path& von, const std::filesystem::path& nach,
                           std::optional<std::uint64_t> hoechstens, const std::stop_token& abbruch);

  std::filesystem::path ordner_;
};

}  // namespace velmar::aktualisierung
