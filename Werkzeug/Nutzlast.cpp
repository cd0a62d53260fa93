#include "Werkzeug/Nutzlast.h"

#include <algorithm>
#include <system_error>

#include "Plattform/Pfadtext.h"
#include "Plattform/Sha256.h"
#include "Plattform/Text.h"

namespace velmar::werkzeug {

namespace fs = std::filesystem;

namespace {

std::string Genannt(const fs::path& pfad) { return text::Zitat(dateien::Utf8(pfad)); }

// The relative path with "/" between its parts, whatever the system writes.
std::string Relativ(const fs::path& ordner, const fs::path& datei) {
  std::string pfad;
  for (const fs::path& teil : datei.lexically_relative(ordner)) {
    if (!pfad.empty()) pfad += '/';
    pfad += dateien::Utf8(teil);
  }
  return pfad;
}

}  // namespace

std::optional<std::vector<Nutzdatei>> Nutzlast::Sammle(const fs::path& ordner, std::string& meldung) {
  std::error_code fehler;
  const fs::file_status status = fs::status(ordner, fehler);
  if (!fs::exists(status)) {
    meldung = "Den Ordner " + Genannt(ordner) + " gibt es nicht.";
    return std::nullopt;
  }
  if (!fs::is_directory(status)) {
    meldung = Genannt(ordner) + " ist kein Ordner.";
    return std::nullopt;
  }

  std::vector<Nutzdatei> dateien;
  const auto unlesbar = [&](const fs::path& wo, const std::error_code& code) {
    meldung = "Der Ordner " + Genannt(wo) + " lässt sich nicht lesen: " + code.message();
    return std::nullopt;
  };
  fs::recursive_directory_iterator it(ordner, fs::directory_options::none, fehler);
  if (fehler) return unlesbar(ordner, fehler);
  // The folder entered last is the one a failing step could not open.
  fs::path betreten = ordner;
  for (const fs::recursive_directory_iterator ende; it != ende; it.increment(fehler)) {
    const fs::directory_entry& eintrag = *it;
    const fs::file_status art = eintrag.symlink_status(fehler);
    if (fehler) return unlesbar(eintrag.path().parent_path(), fehler);
    const std::string pfad = Relativ(ordner, eintrag.path());
    if (!text::GueltigesUtf8(pfad)) {
      meldung = "Der Name " + Genannt(eintrag.path()) + " ist kein gültiges UTF-8.";
      return std::nullopt;
    }
    if (fs::is_directory(art)) {
      betreten = eintrag.path();
      continue;
    }
    if (fs::is_symlink(art)) {
      meldung = text::Zitat(pfad) + " ist eine symbolische Verknüpfung; ins Paket kommen nur Dateien und Ordner.";
      return std::nullopt;
    }
    if (!fs::is_regular_file(art)) {
      meldung = text::Zitat(pfad) + " ist weder Datei noch Ordner.";
      return std::nullopt;
    }
    Nutzdatei datei;
    datei.Pfad = pfad;
    datei.Datei = eintrag.path();
    datei.Groesse = static_cast<std::int64_t>(eintrag.file_size(fehler));
    if (fehler) return unlesbar(eintrag.path().parent_path(), fehler);
    datei.Ausfuehrbar = (art.permissions() & fs::perms::owner_exec) != fs::perms::none;
    dateien.push_back(std::move(datei));
  }
  if (fehler) return unlesbar(betreten, fehler);

  Sortiere(dateien);
  return dateien;
}

void Nutzlast::Sortiere(std::vector<Nutzdatei>& dateien) {
  std::sort(dateien.begin(), dateien.end(), [](const Nutzdatei& a, const Nutzdatei& b) {
    return text::VergleicheOrdinal(a.Pfad, b.Pfad) < 0;
  });
}

Nutzdatei Nutzlast::ImSpeicher(std::string pfad, std::string bytes) {
  Nutzdatei datei;
  datei.Pfad = std::move(pfad);
  datei.Groesse = static_cast<std::int64_t>(bytes.size());
  datei.Bytes = std::move(bytes);
  return datei;
}

void Nutzlast::Hashe(std::vector<Nutzdatei>& dateien) {
  for (Nutzdatei& datei : dateien) {
    if (!datei.Sha256.empty()) continue;
    if (!datei.Bytes) {
      datei.Sha256 = Sha256::VonDatei(datei.Datei);
      continue;
    }
    Sha256 hash;
    hash.Fuege(datei.Bytes->data(), datei.Bytes->size());
    datei.Sha256 = hash.HexText();
  }
}

}  // namespace velmar::werkzeug
