// Reads the text of a manifest straight into its record, event by event, with
// no document tree in between: as strictly as json::LiesStreng reads a document
// (the same syntax errors with line and column, the same nesting limit, a
// number beyond a double's range refused) and by the record conventions of
// json::Satzleser (names matched ignoring case, the last match winning; unknown
// names ignored; missing or null values empty).
//
// Only what the manifest's checks look at is kept: the three fields of the
// manifest, of up to HoechstRids identifiers the files with their three fields,
// and of each identifier's list one entry past the limit at most, so that a text
// of 64 MiB costs memory by the limits, not by its size. Whatever else the text
// holds is read for its syntax and dropped.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"

namespace velmar::aktualisierung {

struct Manifestlesung {
  // The reader's message when the text is no JSON; empty otherwise.
  std::string syntaxfehler;
  // The document is the JSON value null.
  bool null = false;
  // Where the first value of the wrong JSON type stands ("$.rids.win-x64.dateien[3].groesse"),
  // in the order the record is taken field by field: the manifest's fields, "rids",
  // then each identifier, its "dateien" and their entries.
  std::optional<std::string> typfehler;
  // The record as far as it was read; meaningful only without the faults above.
  Fassungsmanifest manifest;
};

struct Manifestleser {
  // Identifiers kept: the six known ones and one more, which is enough for the
  // checks to find the first unknown one in the object's order.
  static constexpr std::size_t HoechstRids = 7;

  static Manifestlesung Lies(std::string_view text, std::size_t tiefe = 64);
};

}  // namespace velmar::aktualisierung
