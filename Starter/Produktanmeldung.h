// A product's presence on the desktop: the names its installation uses, its
// shortcuts, file types, URL schemes and uninstall entry, and what the end of an
// installation shows of them.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Global.Aktualisierung/Anmeldung/Deinstallationseintrag.h"
#include "Global.Aktualisierung/Anmeldung/Produktverknuepfung.h"
#include "Starter/Anzeige/Installationsangaben.h"
#include "Starter/Katalogeintrag.h"
#include "Starter/Produktablage.h"
#include "Starter/Produktsymbole.h"
#include "Starter/Starterprotokoll.h"
#include "Starter/Starterumgebung.h"

namespace velmar::starter {

class Produktanmeldung {
 public:
  // Registers on the environment, which must outlive it.
  explicit Produktanmeldung(const Starterumgebung& umgebung)
      : umgebung_(umgebung), protokoll_(umgebung), ablagen_(umgebung), symbole_(umgebung) {}
  explicit Produktanmeldung(Starterumgebung&&) = delete;

  // True for a "linux-" runtime identifier: desktop entries name file types and
  // schemes, and file types go into the shared MIME-info database.
  bool Linux() const;
  // Why no shortcut or registration of this system could start the installed
  // launcher (Verknuepfungen::DesktopFehler for desktop entries), or nothing. Set-up
  // and install refuse with this message before they write anything.
  std::optional<std::string> Unbenennbar() const;
  // `Werkzeugfrist` of the environment.
  std::chrono::milliseconds Werkzeugfrist() const;
  // "Velmar." and the product id with its first character upper-cased: "Velmar.Studio".
  static std::string ProgIdPraefix(const Katalogeintrag& eintrag);
  // "installer/{Installer}" under `Basis` (".exe" for a "win-" identifier); nothing
  // for an entry without an installer name.
  std::optional<std::filesystem::path> Installer(const Katalogeintrag& eintrag) const;
  // The shortcut data: file types and schemes only where desktop entries carry them (Linux).
  aktualisierung::Produktverknuepfung Verknuepfung(const Katalogeintrag& eintrag) const;
  // Registers the product's URL schemes and file types to open with
  // `"{starter}" --starte {produkt} -- "%1"`.
  void MeldeDateitypen(const Katalogeintrag& eintrag) const;
  // Deletes what MeldeDateitypen registered; what is missing already is skipped.
  void EntferneDateitypen(const Katalogeintrag& eintrag) const;
  // Removes what writers killed in the middle of an install left beside the
  // product's shortcuts and MIME package; never raises.
  void RaeumeAuf(const Katalogeintrag& eintrag) const noexcept;
  // The uninstall entry "Velmar.{produkt}" with the active version; nothing for a
  // product the catalog does not know.
  std::optional<aktualisierung::Deinstallationseintrag> AppsEintrag(std::string_view produkt) const;
  // What the end of an installation shows; nothing for a product the catalog does not know.
  std::optional<Installationsangaben> Angaben(std::string_view produkt) const;

 private:
  const Starterumgebung& umgebung_;
  Starterprotokoll protokoll_;
  Produktablage ablagen_;
  Produktsymbole symbole_;
};

}  // namespace velmar::starter
