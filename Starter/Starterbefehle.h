// The launcher's commands on one environment: the command line and links, and the
// start, install, set-up and remove commands. Their jobs are classes of their own,
// which this one holds: the log (Starterprotokoll), the product folder and store
// (Produktablage), the update source (Quellwahl), fetching and switching versions
// (Fassungslader), the supervised start (Startaufsicht), the desktop registration
// (Produktanmeldung, Produktsymbole), the locks (Produktsperren) and the set-up
// (Startereinrichtung).
//
// The four commands are virtual so that a test can record which command the
// command line chose; the program itself uses this class as it is.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Starter/Anzeige/IStarteranzeige.h"
#include "Starter/Fassungslader.h"
#include "Starter/Produktablage.h"
#include "Starter/Produktanmeldung.h"
#include "Starter/Produktsperren.h"
#include "Starter/Produktsymbole.h"
#include "Starter/Quellwahl.h"
#include "Starter/Startaufsicht.h"
#include "Starter/Startereinrichtung.h"
#include "Starter/Starterprotokoll.h"
#include "Starter/Starterumgebung.h"

namespace velmar::starter {

class Starterbefehle {
 public:
  // The switches that are commands of their own besides "--starte", in this order.
  static constexpr std::array<std::string_view, 3> Befehlsschalter = {"--einrichten", "--installiere",
                                                                      "--entferne"};
  // Written to the error stream (not logged) when no command applies.
  static constexpr std::string_view Aufruf =
      "velmar --einrichten | --installiere <produkt> [--desktop] | --starte <produkt> | --entferne <produkt> | "
      "velmar://starte/<produkt>";

  explicit Starterbefehle(Starterumgebung umgebung);
  virtual ~Starterbefehle() = default;
  Starterbefehle(const Starterbefehle&) = delete;
  Starterbefehle& operator=(const Starterbefehle&) = delete;

  const Starterumgebung& Umgebung() const noexcept { return umgebung_; }

  // Runs the one command the arguments name, or the link when the first argument is
  // one ("velmar:" in any case). `konsoleAnbinden` (may be empty) runs for a command
  // line, never for a link. Result: the exit code (0 done, 1 failed, 2 refused).
  // Without an own path "--einrichten" raises (kind UngueltigeOperation).
  int AufrufAsync(const std::vector<std::string>& args, const std::optional<std::filesystem::path>& eigenerPfad,
                  const std::function<void()>& konsoleAnbinden, std::stop_token abbruch);

  // The arguments before the first "--"; all of them when there is none.
  static std::vector<std::string> Schalter(const std::vector<std::string>& args);

  // Runs the command of a "velmar://" link; "Link abgelehnt: {link}" and 2 when it
  // does not parse or names a product the catalog does not know.
  int LinkAsync(const std::string& link, std::stop_token abbruch);

  // "Unbekanntes Produkt „{produkt}“. Der Starter kennt: {liste}.", logged and returned.
  std::string Unbekannt(std::string_view produkt) const;

  // Starts the product under supervision: exit code (2 for a product the catalog does not know).
  virtual int StarteAsync(const std::string& produkt, const std::vector<std::string>& produktArgumente,
                          const std::optional<std::string>& quelle, std::stop_token abbruch);
  // Installs the product: an error text (logged), or nothing on success. `anzeige`
  // shows the progress; nullptr for none.
  virtual std::optional<std::string> InstalliereAsync(const std::string& produkt, bool desktop,
                                                      const std::optional<std::string>& quelle,
                                                      std::stop_token abbruch, IStarteranzeige* anzeige);
  // Sets the launcher up in `Basis` from the running program at `eigenerPfad`.
  virtual void Einrichten(const std::filesystem::path& eigenerPfad);
  // Removes the product: an error text (logged), or nothing on success.
  virtual std::optional<std::string> Entferne(const std::string& produkt);

 private:
  Starterumgebung umgebung_;
  Starterprotokoll protokoll_{umgebung_};
  Produktablage ablagen_{umgebung_};
  Produktsperren sperren_{umgebung_};
  Produktsymbole symbole_{umgebung_};
  Quellwahl quellwahl_{umgebung_};
  Fassungslader lader_{umgebung_};
  Startaufsicht aufsicht_{umgebung_};
  Produktanmeldung anmeldung_{umgebung_};
  Startereinrichtung einrichtung_{umgebung_};
  // The running program of a command line or link: set up from there before an
  // install writes its shortcuts, unless the launcher is in place.
  std::optional<std::filesystem::path> einrichtenAus_;
};

}  // namespace velmar::starter
