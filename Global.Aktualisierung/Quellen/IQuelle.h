// The contract of an update source, served from a folder or over HTTPS with the
// same layout. Callers never care which kind they talk to.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Global.Paketvertrag/FassungsAuftrag.h"
#include "Global.Paketvertrag/Paketdatei.h"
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
  // Not reached because the source stopped answering while it was read (a folder on
  // a share that hangs): the launcher says "Die Quelle antwortet nicht mehr.".
  bool Stillstand = false;

  // The answer itself; the cause's wording is no part of it.
  friend bool operator==(const Zielantwort& a, const Zielantwort& b) {
    return a.Auftrag == b.Auftrag && a.Erreicht == b.Erreicht;
  }
};

// The times and tries of a source: how long it may take to answer and how often a
// download that breaks is tried again.
struct Quellfristen {
  std::chrono::milliseconds Abfrage = std::chrono::seconds(30);     // a whole JSON request, body included (HTTPS)
  std::chrono::milliseconds Stillstand = std::chrono::seconds(60);  // a download (or a read) with no byte arriving
  // A download that breaks (reset, stall, short body, a failed read) is continued
  // this many times, after a pause that doubles from `Pause` on.
  int Versuche = 3;
  std::chrono::milliseconds Pause = std::chrono::milliseconds(500);

  // The pause before the n-th further try (n from 1); false when cancelled.
  bool Pausiere(int versuch, const std::stop_token& abbruch) const;
};

// How a download is to go.
struct Holweise {
  // False as soon as the file turns out larger: the intake passes a single file's
  // size, the launcher a bound for packages.
  std::optional<std::uint64_t> Hoechstens;
  // A file beside the target in which the source keeps what the target's bytes
  // belong to (the server's validator), so that a later call continues a download
  // that broke; empty when only this call may continue one.
  std::filesystem::path Merkdatei;
  // Computes the SHA-256 of the target's bytes as they are written.
  bool Pruefsumme = false;
  // The bytes in the target so far and the whole length (0 while unknown), after
  // each piece; from the thread that calls HoleAsync.
  std::function<void(std::uint64_t fertig, std::uint64_t gesamt)> Fortschritt;
};

enum class Holausgang {
  Geholt,       // the whole file is in the target
  Gescheitert,  // missing, refused, or the copy failed
  Stillstand,   // the source stopped sending, at every try
};

struct Holergebnis {
  Holausgang Ausgang = Holausgang::Gescheitert;
  // With Holweise::Pruefsumme, of a file Geholt: 64 lower-case hexadecimal digits.
  std::string Sha256;
  // The target's bytes and the Merkdatei are kept for a later call to continue
  // from; otherwise what is left of the target is the caller's to remove.
  bool Fortsetzbar = false;
  // Of a fetch that failed because the system refused a step (the target's disk is
  // full, a right is missing): the system's words for it; empty otherwise.
  std::string Ursache{};

  bool Geholt() const noexcept { return Ausgang == Holausgang::Geholt; }
};

// `Laenge` bytes of a file of the source from `Anfang` on.
struct Dateibereich {
  std::uint64_t Anfang = 0;
  std::uint64_t Laenge = 0;

  friend bool operator==(const Dateibereich&, const Dateibereich&) = default;
};

// Receives the bytes of the pieces asked for: the piece's index, the bytes' place
// in the file and the bytes. Called in ascending order of place, every byte of
// every piece once; false stops the fetch (Gescheitert).
using Bereichsempfang = std::function<bool(std::size_t bereich, std::uint64_t stelle, std::string_view daten)>;

enum class Bereichsausgang {
  Geliefert,          // every byte of every piece reached the receiver
  NichtUnterstuetzt,  // the source serves no pieces of this file: fetch it whole
  Gescheitert,        // the file is missing, the fetch broke for good, or the receiver stopped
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
  // The same with the checksum and the progress of the download, and one that
  // breaks continued where it broke, by this call and, with a Merkdatei, by a
  // later one. This one continues nothing: HolenAsync, then the checksum of the
  // target read back.
  virtual Holergebnis HoleAsync(const std::string& relativ, const std::filesystem::path& ziel, const Holweise& weise,
                                std::stop_token abbruch);
  // Pieces of the file at the relative address, for a file of which only parts are
  // needed. The pieces ascend and neither overlap nor are empty (else
  // WirfArgument("bereiche")). On any outcome but Geliefert the receiver may have
  // had some of the bytes. This one serves none: NichtUnterstuetzt.
  virtual Bereichsausgang HoleBereicheAsync(const std::string& relativ, const std::vector<Dateibereich>& bereiche,
                                            const Bereichsempfang& empfang, std::stop_token abbruch);
  // Raises WirfArgument("bereiche") unless the pieces ascend, neither overlap nor are empty.
  static void PruefeBereiche(const std::vector<Dateibereich>& bereiche);
  // The package at the relative address, opened where it lies by a source that
  // can (a folder): the store hashes, checks and unpacks that one open file
  // instead of a copy. Nothing when the source can only copy (the default), the
  // address does not pass Quellaufbau::Relativ, or the file is missing, not a
  // regular file, unreadable or larger than `hoechstens`.
  virtual std::optional<Paketdatei> OeffneVorOrt(const std::string& relativ, std::uint64_t hoechstens,
                                                 std::stop_token abbruch) {
    static_cast<void>(relativ), static_cast<void>(hoechstens), static_cast<void>(abbruch);
    return std::nullopt;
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

// The intake of a package opened where it lies (IQuelle::OeffneVorOrt), as `aufnehmen`
// runs it: its verdict, or `stillstand` when a read of the package waited in vain
// meanwhile (such a read fails as an input/output error and so ends the intake,
// whether the intake reports it or raises it).
std::optional<std::string> VorOrtAufgenommen(const Paketdatei& paket, std::string_view stillstand,
                                             const std::function<std::optional<std::string>()>& aufnehmen);

}  // namespace velmar::aktualisierung
