// The package of one version while it is downloaded and taken in:
// "laden-{fassung}.paket" in the store's root folder, and beside it
// "laden-{fassung}.merkmal", which names the server's validator of the bytes
// while a download that broke waits for the next command to continue it. The
// package goes when its object goes, unless a broken download left such bytes;
// a cancelled one leaves nothing. Callers hold the product's intake lock, so no
// other launcher writes these files meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Quellen/IQuelle.h"

namespace velmar::aktualisierung {

class Ladepaket {
 public:
  // What the launcher says when a source stops sending at every try.
  static constexpr std::string_view Stillstand = "Die Quelle antwortet nicht mehr.";

  // The download of `fassung`'s package into the store's root; the root folder is
  // created. What other versions' downloads left there goes.
  Ladepaket(const Ablage& ablage, const std::string& fassung);
  ~Ladepaket();
  Ladepaket(const Ladepaket&) = delete;
  Ladepaket& operator=(const Ladepaket&) = delete;

  const std::filesystem::path& Pfad() const noexcept { return paket_; }

  // Downloads the order's package (at most IQuelle::HoechstPaket bytes),
  // continuing what an earlier command kept of it; `fortschritt` gets the bytes
  // in the package so far and the whole length (0 while unknown).
  Holergebnis LadeAsync(IQuelle& quelle, const FassungsAuftrag& auftrag, std::stop_token abbruch,
                        std::function<void(std::uint64_t fertig, std::uint64_t gesamt)> fortschritt = {});
  // The package's SHA-256 as it was written, once LadeAsync fetched it; nothing
  // when the source could not tell it.
  const std::optional<std::string>& Sha256() const noexcept { return sha256_; }

  // Removes what downloads of the store left in its root, of every version.
  static void RaeumeAuf(const Ablage& ablage) noexcept;

 private:
  static void RaeumeAuf(const Ablage& ablage, const std::string& ausser) noexcept;

  std::filesystem::path paket_;
  std::filesystem::path merkdatei_;
  std::optional<std::string> sha256_;
  bool behalten_ = false;
};

}  // namespace velmar::aktualisierung
