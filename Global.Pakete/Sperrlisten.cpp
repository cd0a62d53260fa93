/*
 * Looks up a certificate's revocation by walking its list addresses, taking each list from the
 * cache or by HTTP and leaving the verdict to Sperrliste::Pruefe. A failed fetch or an unusable
 * list moves on to the next address, and the first usable one ends the walk. The mutex guards just
 * the map and is never held during a download, so two callers may fetch the same address at once
 * and the later store wins.
 */
#include "Global.Pakete/Sperrlisten.h"

#include <algorithm>

#include "Global.Pakete/Sperrliste.h"
#include "Plattform/Fehler.h"

namespace velmar::pakete {

// An empty function is swapped for the system clock here, so Pruefe can call uhr_ without testing
// it.
Sperrlisten::Sperrlisten(std::shared_ptr<const HttpKlient> http, Uhr uhr)
    : http_(std::move(http)), uhr_(uhr ? std::move(uhr) : Uhr(&Zeitpunkt::JetztUtc)) {
  if (!http_) WirfArgument("http");
}

Sperrlisten& Sperrlisten::Gemeinsam() {
  static Sperrlisten gemeinsam(std::make_shared<const HttpKlient>());
  return gemeinsam;
}

Sperrstand Sperrlisten::Pruefe(const X509* zertifikat, const X509* aussteller, Dauer zeitlimit, std::stop_token stop) {
  if (zertifikat == nullptr) WirfArgument("zertifikat");
  if (aussteller == nullptr) WirfArgument("aussteller");
  // One clock reading serves the whole call: cache expiry, the freshness check and the new entry's
  // lifetime all count from it, however long the fetches take.
  const Zeitpunkt jetzt = uhr_();
  for (const std::string& adresse : Sperrliste::Adressen(zertifikat)) {
    auto liste = AusSpeicher(adresse, jetzt);
    const bool ausSpeicher = liste != nullptr;
    if (!ausSpeicher) {
      auto geholt = Hole(adresse, zeitlimit, stop);
      if (!geholt) continue;
      liste = std::make_shared<const std::string>(std::move(*geholt));
    }
    std::optional<Zeitpunkt> naechste;
    // Cached bytes pass through here too, because the cache is keyed by address alone and knows
    // nothing of the issuer asked about this time.
    const Sperrstand stand = Sperrliste::Pruefe(*liste, aussteller, zertifikat, jetzt, naechste);
    if (stand == Sperrstand::Unbekannt) {
      Vergiss(adresse);
      continue;
    }
    // A cached list keeps the lifetime it got when it was fetched: storing it
    // again on every use would keep a much-used list without nextUpdate forever.
    if (!ausSpeicher)
      Speichere(adresse, std::move(liste),
                std::min(naechste.value_or(jetzt + OhneNaechsteAktualisierung), jetzt + HoechsteLebensdauer));
    return stand;
  }
  return Sperrstand::Unbekannt;
}

std::optional<std::string> Sperrlisten::Hole(std::string_view adresse, Dauer zeitlimit, std::stop_token stop) const {
  HttpEinstellungen einstellungen = http_->Einstellungen();
  // Rounds up, so a positive limit below one millisecond becomes 1 ms and not 0; a negative limit
  // becomes zero.
  einstellungen.zeitlimit = std::chrono::ceil<std::chrono::milliseconds>(std::max(zeitlimit, Dauer::zero()));
  einstellungen.stillstand.reset();
  einstellungen.hoechstens = Sperrliste::HoechsteGroesse;
  std::string liste;
  const HttpSenke senke = [&](const char* daten, std::size_t anzahl) {
    liste.append(daten, anzahl);
    return true;
  };
  try {
    if (!HttpKlient::Hole(adresse, senke, std::move(stop), einstellungen).Erfolg()) return std::nullopt;
  } catch (const Fehler& fehler) {
    // Swallowing a cancellation would send Pruefe on to the next address.
    if (fehler.Art() == Fehlerart::Abbruch) throw;
    return std::nullopt;
  }
  return liste;
}

std::size_t Sperrlisten::Zwischengespeichert() const {
  std::lock_guard lock(sperre_);
  return speicher_.size();
}

std::shared_ptr<const std::string> Sperrlisten::AusSpeicher(const std::string& adresse, Zeitpunkt jetzt) const {
  std::lock_guard lock(sperre_);
  auto eintrag = speicher_.find(adresse);
  // An entry ends exactly at gueltigBis. It stays in the map, and counts towards the 64, until it
  // is overwritten, forgotten or cleared.
  if (eintrag == speicher_.end() || eintrag->second.gueltigBis <= jetzt) return nullptr;
  // The returned pointer shares ownership, so the bytes survive another thread erasing the entry
  // after the lock is released.
  return eintrag->second.liste;
}

void Sperrlisten::Speichere(const std::string& adresse, std::shared_ptr<const std::string> liste,
                            Zeitpunkt gueltigBis) {
  std::lock_guard lock(sperre_);
  // With 64 entries present, a store leaves exactly one, even when the address was already among
  // them.
  if (speicher_.size() >= HoechsteEintraege) speicher_.clear();
  speicher_.insert_or_assign(adresse, Eintrag{std::move(liste), gueltigBis});
}

void Sperrlisten::Vergiss(const std::string& adresse) {
  std::lock_guard lock(sperre_);
  speicher_.erase(adresse);
}

}  // namespace velmar::pakete
