// What the supervised product says about itself: whether it is busy, and whether it
// reaches its service. The supervisor asks once per round while the product runs.
#pragma once

#include <optional>
#include <stop_token>

namespace velmar::aktualisierung {

struct NutzlastMeldung {
  std::optional<bool> QuelleErreicht{};  // absent: the product does not say
  bool Beschaeftigt = false;

  friend bool operator==(const NutzlastMeldung&, const NutzlastMeldung&) = default;
};

class INutzlastZustand {
 public:
  virtual ~INutzlastZustand() = default;
  // The product's report, or nothing when it gives none.
  virtual std::optional<NutzlastMeldung> ZustandAsync(std::stop_token abbruch) = 0;

 protected:
  INutzlastZustand() = default;
  INutzlastZustand(const INutzlastZustand&) = default;
  INutzlastZustand& operator=(const INutzlastZustand&) = default;
};

}  // namespace velmar::aktualisierung
