#include "Testhilfe/TempOrdner.h"

#include "Testhilfe/Befehl.h"
#include "Testhilfe/Wirtsprozess.h"

namespace velmar::test {

namespace fs = std::filesystem;

namespace {

// Entry by entry, never following a link, passing over what cannot go: the
// standard library's remove_all spins for ever on an entry that is listed but
// whose status fails (a host's link whose target went before it, under Wine).
void EntferneSelbst(const fs::path& ordner) noexcept {
  std::error_code fehler;
  for (fs::directory_iterator eintrag(ordner, fehler), ende; !fehler && eintrag != ende; eintrag.increment(fehler)) {
    std::error_code art;
    if (fs::symlink_status(eintrag->path(), art).type() == fs::file_type::directory) EntferneSelbst(eintrag->path());
    fs::remove(eintrag->path(), art);
  }
  fs::remove(ordner, fehler);
}

}  // namespace

void EntferneAlles(const fs::path& ordner) noexcept {
  EntferneSelbst(ordner);
  std::error_code fehler;
  if (!fs::exists(fs::symlink_status(ordner, fehler)) || WirtsprogrammeFehlen()) return;
  try {
    Wirtsprozess({"rm", "-rf", "--", WirtsPfad(ordner)}).Warte(std::chrono::seconds(30));
  } catch (const std::exception&) {
    // Left behind in the temporary folder.
  }
}

}  // namespace velmar::test
