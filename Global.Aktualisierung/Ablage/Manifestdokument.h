// The JSON document of a manifest, read as strictly as json::LiesStreng reads
// it, but keeping only what the manifest's reader looks at: the four fields of
// the manifest, the files of each identifier with their three fields, and of
// each identifier's list one entry past the limit at most. Whatever else the
// text holds is read for its syntax and dropped, so that a manifest of 64 MiB
// costs memory by the limits, not by its size. Past the limits nothing is
// examined further: the checks name the limit, not a later entry's fault.
#pragma once

#include <cstddef>
#include <string_view>

#include "Plattform/Json.h"

namespace velmar::aktualisierung {

struct Manifestdokument {
  // Identifiers kept: the six known ones and one more, which is enough for the
  // checks to find the first unknown one in the object's order.
  static constexpr std::size_t HoechstRids = 7;

  // The document, or the reader's message (with line and column).
  static json::Dokument Lies(std::string_view text, std::size_t tiefe = 64);
};

}  // namespace velmar::aktualisierung
