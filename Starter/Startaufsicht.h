// The start command once it holds the product's lock: one supervising launcher per
// product and base folder, the switch before each start, the preload beside the
// run, and restarts on request; and the second call while another launcher
// supervises the product.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Ablage.h"
#include "Global.Aktualisierung/Quellen/IQuelle.h"
#include "Starter/Fassungslader.h"
#include "Starter/Katalogeintrag.h"
#include "Starter/Produktablage.h"
#include "Starter/Quellwahl.h"
#include "Starter/Starterprotokoll.h"
#include "Starter/Starterumgebung.h"

namespace velmar::starter {

class Startaufsicht {
 public:
  // Supervises on the environment, which must outlive it.
  explicit Startaufsicht(const Starterumgebung& umgebung)
      : umgebung_(umgebung), protokoll_(umgebung), ablagen_(umgebung), quellwahl_(umgebung), lader_(umgebung) {}
  explicit Startaufsicht(Starterumgebung&&) = delete;

  // The product installed in `ablage` under supervision until it ends: the switch
  // before the start, the preload beside the runs, a restart for each exit code 75.
  // 0 (ended with 0, or cancelled), 1 (nothing to start, or repeated crashes).
  int Beaufsichtige(const Katalogeintrag& eintrag, const std::shared_ptr<const aktualisierung::Ablage>& ablage,
                    const std::vector<std::string>& produktArgumente, std::stop_token abbruch) const;
  // The second call while another launcher supervises the product: with arguments
  // the active version is started once more, unsupervised, with those arguments.
  int NebenAufsicht(const Katalogeintrag& eintrag, const std::vector<std::string>& produktArgumente) const;
  // One supervised run of the product: 0 (ended with 0, or cancelled), 1 (nothing to
  // start, or repeated crashes without a version on probation) or 75 (restart asked).
  int LaufAsync(const Katalogeintrag& eintrag, const aktualisierung::Ablage& ablage, aktualisierung::IQuelle& quelle,
                const std::vector<std::string>& argumente, const std::filesystem::path& neustartdatei,
                std::stop_token abbruch) const;
  // The file's text when it holds at most 262,144 bytes; nothing when it is larger or
  // cannot be read.
  static std::optional<std::string> LiesKlein(const std::filesystem::path& datei);

  // True once a start command of this process has ended while its preload still ran
  // (the wait for it is bounded). That preload's thread may still use what static
  // destructors would tear down, so the process then ends without running them.
  static bool VorladenVerlassen() noexcept;

 private:
  const Starterumgebung& umgebung_;
  Starterprotokoll protokoll_;
  Produktablage ablagen_;
  Quellwahl quellwahl_;
  Fassungslader lader_;
};

}  // namespace velmar::starter
