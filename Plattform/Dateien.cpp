#include "Plattform/Dateien.h"

#include "Plattform/Fehler.h"

#include <cerrno>
#include <system_error>

namespace velmar::dateien {

std::string_view OhneBom(std::string_view text) noexcept {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  if (text.starts_with(bom)) text.remove_prefix(bom.size());
  return text;
}

void ErstelleOrdner(const fs::path& ordner) {
  std::error_code fehler;
  fs::create_directories(ordner, fehler);
  if (fehler) WirfSystemfehler(fehler, "Anlegen von „" + ordner.string() + "“");
  // An existing file of that name is no folder, whatever create_directories says.
  if (!IstOrdner(ordner)) WirfSystemfehler(ENOTDIR, "Anlegen von „" + ordner.string() + "“");
}

fs::path Absolut(const fs::path& pfad) {
  if (pfad.empty()) WirfArgument("pfad");
  std::error_code fehler;
  fs::path absolut = fs::absolute(pfad, fehler);
  if (fehler) WirfSystemfehler(fehler, "Auflösen von „" + pfad.string() + "“");
  return absolut.lexically_normal();
}

bool IstDatei(const fs::path& pfad) noexcept {
  std::error_code fehler;
  return fs::is_regular_file(pfad, fehler);
}

bool IstOrdner(const fs::path& pfad) noexcept {
  std::error_code fehler;
  return fs::is_directory(pfad, fehler);
}

}  // namespace velmar::dateien
