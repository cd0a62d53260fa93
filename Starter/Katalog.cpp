/*
 * Holds the built-in product list and resolves names to its entries. The list is made once and
 * then only read; the lookups hand out pointers into it. Program paths are first cut down to their
 * bare file name, then matched either as a product name or as an installer copy's name.
 */
#include "Starter/Katalog.h"

#include <string>

#include "Bauwerte.h"
#include "Plattform/Text.h"

namespace velmar::starter {

namespace {

std::vector<Katalogeintrag> BaueKatalog() {
  const std::string kennung = bauwerte::Kennung;
  Katalogeintrag studio{
      .Produkt = "studio",
      .Anzeigename = "Velmar Studio",
      .Hauptprogramm = "Velmar.Studio.App",
      .Quelle = bauwerte::Quelle,
      .Pflicht = {"Velmar.Studio.App", "host/Velmar.Studio.Host"},
      .Installer = "velmar-studio-installer",
      .Kennung = kennung + ".studio",
      .Dateitypen = std::vector<Dateityp>{
          {"sln", "Projektmappe", "application/x-ms-sln", "com.microsoft.sln", false, false},
          {"slnx", "Projektmappe (XML)", "application/x-ms-slnx", "com.microsoft.slnx", true, false},
          {"csproj", "C#-Projekt", "application/x-ms-csproj", "com.microsoft.csproj", true, false},
          {"vxaml", "VXAML-Ansicht", "application/x-velmar-vxaml", kennung + ".vxaml", true, true},
      },
      .Schemata = std::vector<std::string>{"velmar-studio"},
  };
  return {std::move(studio)};
}

// The file name without folders and without its extension.
std::string_view Dateistamm(std::string_view pfad) {
  // Folders go first, so that a dot in a folder name cannot be taken for the start of the
  // extension.
  if (const auto trenner = pfad.find_last_of("/\\"); trenner != std::string_view::npos)
    pfad.remove_prefix(trenner + 1);
  if (const auto punkt = pfad.rfind('.'); punkt != std::string_view::npos) pfad = pfad.substr(0, punkt);
  return pfad;
}

}  // namespace

const std::vector<Katalogeintrag>& Katalog::Alle() {
  // Built on the first call, even when several threads arrive at once, and const from then on.
  // Changing the vector later would invalidate the pointers callers hold.
  static const std::vector<Katalogeintrag> katalog = BaueKatalog();
  return katalog;
}

const Katalogeintrag* Katalog::Finde(std::string_view produkt) {
  for (const auto& eintrag : Alle())
    if (eintrag.Produkt == produkt) return &eintrag;
  return nullptr;
}

const Katalogeintrag* Katalog::AusProgrammname(std::string_view pfad) {
  std::string_view name = Dateistamm(pfad);
  // A browser names a second download "velmar-studio (2).exe"; the copy still names the product.
  if (const auto klammer = name.find(" ("); klammer != std::string_view::npos && klammer > 0)
    name = name.substr(0, klammer);
  constexpr std::string_view vorsilbe = "velmar-";
  // The prefix is compared without regard to case and the rest lowered, because Finde is
  // case-sensitive: "Velmar-Studio (2).exe" becomes "Velmar-Studio", then "studio". The installer
  // copy's name leaves "studio-installer", which no entry has, so it gives nullptr here.
  if (name.size() < vorsilbe.size() || !text::GleichOhneAsciiFall(name.substr(0, vorsilbe.size()), vorsilbe))
    return nullptr;
  return Finde(text::Klein(name.substr(vorsilbe.size())));
}

const Katalogeintrag* Katalog::AusInstaller(std::string_view pfad) {
  const std::string_view name = Dateistamm(pfad);
  // The whole stem must match; unlike in AusProgrammname, a " (2)" is not cut off.
  for (const auto& eintrag : Alle())
    if (eintrag.Installer && text::GleichOhneAsciiFall(name, *eintrag.Installer)) return &eintrag;
  return nullptr;
}

}  // namespace velmar::starter
