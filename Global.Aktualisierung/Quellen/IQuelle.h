// The contract of an update source, served from a folder or over HTTPS with the
// same layout. Callers never care which kind they talk to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "Global.Paketvertrag/FassungsAuftrag.h"
#include "Global.Aktualisierung/Quellen/Starterbericht.h"

namespace velmar::aktualisierung {

// What a source answered for its target. Reached without an order: the source
// answers but offers nothing usable for the identifier. Not reached: contacting
// or reading the source failed.
struct Zielantwort {
  std::optional<FassungsAuftrag> Auftrag;
  bool Erreicht = false;
  // Not reached: the address and the cause, for the log ("„{adresse}“: {grund}"); may be empty.
  std::string Ursache{};

  // The answer itself; the cause's wording is no part of it.
  friend bool operator==(const Zielantwort& a, const Zielantwort& b) {
    return a.Auftrag == b.Auftrag && a.Erreicht == b.Erreicht;
  }
};

class IQuelle {
 public:
  // The byte limit the launcher gives package downloads.
  static constexpr std::uint64_t HoechstPaket = 512ull * 1024 * 1024;

  virtual ~IQuelle() = default;

  // The version order for the identifier. Missing or malformed files are no
  // error; only cancellation by the caller throws (Fehlerart::Abbruch).
  virtual Zielantwort ZielAsync(const std::string& rid, std::stop_token abbruch) = 0;
  // Copies the file at the relative address into `ziel` (created or
  // overwritten). False when the file is missing, the copy failed, or the
  // address does not pass Quellaufbau::Relativ (then nothing is accessed).
  // With `hoechstens`, also false as soon as the file turns out larger: the
  // intake passes a single file's size, the launcher a bound for packages.
  virtual bool HolenAsync(const std::string& relativ, const std::filesystem::path& ziel,
                          std::optional<std::uint64_t> hoechstens, std::stop_token abbruch) = 0;
  // Without a byte limit. Implementations bring it into scope with `using IQuelle::HolenAsync;`.
  bool HolenAsync(const std::string& relativ, const std::filesystem::path& ziel, std::stop_token abbruch) {
    return HolenAsync(relativ, ziel, std::nullopt, std::move(abbruch));
  }
  // How many HolenAsync calls the intake may run at once; 1 unless the source
  // serves concurrent calls well (over kept connections, for instance).
  virtual std::size_t Gleichzeitig() const noexcept { return 1; }
  // Offers the status report; true when the source accepted it.
  virtual bool BerichtAsync(const Starterbericht& bericht, std::stop_token abbruch) = 0;

 protected:
  IQuelle() = default;
  IQuelle(const IQuelle&) = default;
  IQuelle& operator=(const IQuelle&) = default;
};

}  // namespace velmar::aktualisierung
