// Fetching and switching versions outside a supervised run: the start command's
// switch before a start and its preload, and the install command's fetch.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Global.Aktualisierung/Quellen/IQuelle.h"
#include "Starter/Anzeige/IStarteranzeige.h"
#include "Starter/Produktsperren.h"
#include "Starter/Produktsymbole.h"
#include "Starter/Quellwahl.h"
#include "Starter/Starterprotokoll.h"
#include "Starter/Starterumgebung.h"

namespace velmar::starter {

class Fassungslader {
 public:
  // Works on the environment, which must outlive it.
  explicit Fassungslader(const Starterumgebung& umgebung)
      : umgebung_(umgebung), protokoll_(umgebung), sperren_(umgebung), symbole_(umgebung), quellwahl_(umgebung) {}
  explicit Fassungslader(Starterumgebung&&) = delete;

  // Before a start: when the source names a newer version that is in the store
  // already and the rules allow it, switches to it. A target still missing is left
  // to the preload.
  void VorStartUmschaltenAsync(const aktualisierung::Ablage& ablage, aktualisierung::IQuelle& quelle,
                               std::stop_token abbruch) const;
  // Asks the source for the newest version and, when the rules allow it, downloads it
  // to "laden-{fassung}.paket" and takes it into the store; with `umschalten` also
  // switches to it. An error text, or nothing; "Die Quelle antwortet nicht mehr." when
  // the source stopped sending. The package goes afterwards in every case but one: a
  // download that broke keeps its bytes with their validator for the next fetch to
  // continue (Ladepaket).
  // Download, intake and switch hold the product's intake lock (Aufnahmesperre), so
  // that two launchers never take in a package of one product at once; one that
  // waits longer than `Aufnahmefrist` for it gives up with an error text. Does not
  // log; a cancellation raises (Fehlerart::Abbruch). `anzeige` may be nullptr.
  std::optional<std::string> LadenAsync(const aktualisierung::Ablage& ablage, aktualisierung::IQuelle& quelle,
                                        bool umschalten, std::stop_token abbruch, IStarteranzeige* anzeige) const;
  // Activates the version, puts it on probation, cleans the store up, takes the
  // product's icon over and logs "{produkt}: {alt} → {fassung} (Probe).", where {alt}
  // is the active version of `stand` ("–" for none).
  void Umschalten(const aktualisierung::Ablage& ablage, const aktualisierung::StandZeiger& stand,
                  const std::string& fassung) const;

 private:
  const Starterumgebung& umgebung_;
  Starterprotokoll protokoll_;
  Produktsperren sperren_;
  Produktsymbole symbole_;
  Quellwahl quellwahl_;
};

}  // namespace velmar::starter
