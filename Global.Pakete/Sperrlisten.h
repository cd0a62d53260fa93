// The revocation service: fetches the lists a certificate names over http or
// https, keeps usable ones in a cache for the process, and answers with the
// Sperrstand of the certificate. Nothing that goes wrong with fetching or
// reading leaves it: it becomes Unbekannt. Only missing arguments raise, and
// the caller's cancellation (Fehlerart::Abbruch).
//
// The cache maps each list address (exact text) to the list's bytes and the
// time until which they may be used: the list's nextUpdate, without one an hour,
// at most a day from the time it was fetched. A cached list is checked afresh on
// every use, dropped when it no longer fits, and not stored again: its lifetime
// counts from the fetch. Before a store the cache is emptied whenever it holds
// 64 entries or more. Checks may run concurrently on one service.
#pragma once

#include <openssl/x509.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Global.Pakete/Sperrstand.h"
#include "Plattform/HttpKlient.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::pakete {

class Sperrlisten {
 public:
  // The current time; the system clock when none is given.
  using Uhr = std::function<Zeitpunkt()>;

  static constexpr std::size_t HoechsteEintraege = 64;
  static constexpr Dauer OhneNaechsteAktualisierung = std::chrono::hours(1);
  static constexpr Dauer HoechsteLebensdauer = std::chrono::hours(24);

  // `http` is required; its own settings (certificates, redirects) are kept, its
  // time limit and size limit replaced by the ones of each fetch.
  explicit Sperrlisten(std::shared_ptr<const HttpKlient> http, Uhr uhr = {});

  // The instance every chain check of the process uses: an HTTP client with the
  // default settings and the system clock. Made on first use, never replaced.
  static Sperrlisten& Gemeinsam();

  // Tries the certificate's list addresses in order; the first usable list
  // answers. Each fetch may take up to `zeitlimit`. Blocks while it fetches.
  Sperrstand Pruefe(const X509* zertifikat, const X509* aussteller, Dauer zeitlimit, std::stop_token stop = {});

  // GET of a list: the bytes, or nothing for any failure status, a declared or
  // actual length above Sperrliste::HoechsteGroesse, a network failure or the
  // time limit.
  std::optional<std::string> Hole(std::string_view adresse, Dauer zeitlimit, std::stop_token stop = {}) const;

  // Entries in the cache now, usable or not.
  std::size_t Zwischengespeichert() const;

 private:
  struct Eintrag {
    std::shared_ptr<const std::string> liste;
    Zeitpunkt gueltigBis;
  };

  std::shared_ptr<const std::string> AusSpeicher(const std::string& adresse, Zeitpunkt jetzt) const;
  void Speichere(const std::string& adresse, std::shared_ptr<const std::string> liste, Zeitpunkt gueltigBis);
  void Vergiss(const std::string& adresse);

  std::shared_ptr<const HttpKlient> http_;
  Uhr uhr_;
  mutable std::mutex sperre_;
  std::unordered_map<std::string, Eintrag> speicher_;
};

}  // namespace velmar::pakete
