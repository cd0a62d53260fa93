// The switch rules: what happens next with a product's versions, and the state changes
// of a switch, a crash, a passed probation, a rollback and a block.
//
// Every rule is a pure function over an immutable state. A rule that changes nothing
// returns the very pointer it was given; callers write "stand.json" only when the pointer
// they get back differs. A missing (null) state is a programming error (Fehlerart::Argument).
// Texts are compared exactly; instants as absolute points in time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Global.Aktualisierung/Aufsicht/Zielentscheid.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::aktualisierung {

struct Fassungswechsel {
  // Decides about the target the update source names. No target, the active version or a
  // text that is no version number: Bleiben with s itself. Otherwise the blocks are first
  // lifted for a newer target (Entsperrt), then the first that applies: Gesperrt, Warten
  // (busy), Pause (now - letzterFehler < pause), Wechseln.
  static Zielentscheid Zielwahl(const StandZeiger& s, const std::optional<std::string>& ziel,
                                bool beschaeftigt, const std::optional<Zeitpunkt>& letzterFehler,
                                Zeitpunkt jetzt, Dauer pause);

  // Lifts all version blocks at once when the target (a valid version number) is newer
  // than every blocked version; other block entries stay. Else s itself.
  static StandZeiger Entsperrt(const StandZeiger& s, std::string_view ziel);

  // After a successful switch: the new version active and on probation since now, the
  // active one (if any, else the old fallback) as fallback. Always a new state.
  static StandZeiger Umgeschaltet(const StandZeiger& s, const std::string& fassung, Zeitpunkt jetzt);

  // One more crash during probation; s itself when not on probation.
  static StandZeiger Abgestuerzt(const StandZeiger& s);

  // Ends the probation. Always a new state.
  static StandZeiger Gesund(const StandZeiger& s);

  // Rolls back to the fallback and blocks the failed version (listed once, at the end).
  // Without a fallback only the probation ends.
  static StandZeiger Zurueckgefallen(const StandZeiger& s);

  // Appends a block entry; s itself when it is there already.
  static StandZeiger MitSperre(const StandZeiger& s, const std::string& eintrag);

  // The installed versions clean-up deletes, oldest first, so that `behalten` remain:
  // never the active, fallback or probation version (they count toward the total, and the
  // next unprotected ones go instead). Names that are no version numbers are ignored.
  static std::vector<std::string> ZuLoeschen(const std::vector<std::string>& installiert,
                                             const StandZeiger& s, std::int32_t behalten);
};

}  // namespace velmar::aktualisierung
