/*
 * Collects the files of a folder as a sorted list and fills in their hashes later, on request.
 * Sammle checks the folder, walks it recursively through SammleIn and sorts the result; ImSpeicher
 * makes an entry that has its content with it instead of a place on disk. Hashe takes both kinds
 * and uses `Bytes` to tell them apart. Collecting notes sizes but reads no content, so a file can
 * still change before it is hashed.
 */
#include "Werkzeug/Nutzlast.h"

#include <algorithm>

#include "Plattform/Dateien.h"
#include "Plattform/Dateirechte.h"
#include "Plattform/Fehler.h"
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
  // Works on the text of the two paths alone: for "/a/b" and "/a/b/c/d.txt" the parts are "c" and
  // "d.txt", giving "c/d.txt".
  for (const fs::path& teil : datei.lexically_relative(ordner)) {
    if (!pfad.empty()) pfad += '/';
    pfad += dateien::Utf8(teil);
  }
  return pfad;
}

// Adds the files below `ordner` to `gesammelt`, through the platform's listing (which
// reaches a folder beyond MAX_PATH on Windows too); false with the message at the
// first thing that is not a file or folder or cannot be read.
bool SammleIn(const fs::path& wurzel, const fs::path& ordner, std::vector<Nutzdatei>& gesammelt,
              std::string& meldung) {
  // Returns false so that a caller can set the message and leave in one statement.
  const auto unlesbar = [&](const std::string& grund) {
    meldung = "Der Ordner " + Genannt(ordner) + " lässt sich nicht lesen: " + grund;
    return false;
  };
  std::vector<dateien::Ordnereintrag> eintraege;
  try {
    eintraege = dateien::ListeOrdner(ordner);
  } catch (const Fehler& f) {
    if (!f.IstEinAusgabeOderZugriff()) throw;
    return unlesbar(f.what());
  }
  for (const dateien::Ordnereintrag& eintrag : eintraege) {
    const std::string pfad = Relativ(wurzel, eintrag.pfad);
    // Checked before descending, so a folder with a bad name is refused even when it is empty.
    if (!text::GueltigesUtf8(pfad)) {
      meldung = "Der Name " + Genannt(eintrag.pfad) + " ist kein gültiges UTF-8.";
      return false;
    }
    if (eintrag.ordner) {
      // `wurzel` stays the same at every depth, which keeps the paths relative to the top folder.
      // Folders get no entry of their own, so an empty one leaves no trace in the list.
      if (!SammleIn(wurzel, eintrag.pfad, gesammelt, meldung)) return false;
      continue;
    }
    dateien::Dateiart art;
    try {
      // Asks about the entry itself: followed, a link would pass for the file it points to and the
      // refusal below would not see it.
      art = dateien::Art(eintrag.pfad, dateien::Verweise::Selbst);
    } catch (const Fehler& f) {
      if (!f.IstEinAusgabeOderZugriff()) throw;
      return unlesbar(f.what());
    }
    if (art == dateien::Dateiart::Link) {
      meldung = text::Zitat(pfad) + " ist eine symbolische Verknüpfung; ins Paket kommen nur Dateien und Ordner.";
      return false;
    }
    if (art != dateien::Dateiart::Datei) {
      meldung = text::Zitat(pfad) + " ist weder Datei noch Ordner.";
      return false;
    }
    // The file may have vanished or been replaced since its kind was asked; that ends the walk
    // with a message.
    const std::optional<std::uint64_t> groesse = dateien::Dateigroesse(eintrag.pfad);
    if (!groesse) return unlesbar(Genannt(eintrag.pfad) + " ist keine Datei mehr");
    Nutzdatei datei;
    datei.Pfad = pfad;
    datei.Datei = eintrag.pfad;
    datei.Groesse = static_cast<std::int64_t>(*groesse);
    datei.Ausfuehrbar = dateien::IstAusfuehrbar(eintrag.pfad);
    gesammelt.push_back(std::move(datei));
  }
  return true;
}

}  // namespace

std::optional<std::vector<Nutzdatei>> Nutzlast::Sammle(const fs::path& ordner, std::string& meldung) {
  if (!dateien::Vorhanden(ordner, dateien::Verweise::Folgen)) {
    meldung = "Den Ordner " + Genannt(ordner) + " gibt es nicht.";
    return std::nullopt;
  }
  if (!dateien::IstOrdner(ordner)) {
    meldung = Genannt(ordner) + " ist kein Ordner.";
    return std::nullopt;
  }
  std::vector<Nutzdatei> gesammelt;
  // The top folder serves both as the base for the names and as the first one to list. On failure
  // the files gathered so far are dropped.
  if (!SammleIn(ordner, ordner, gesammelt, meldung)) return std::nullopt;
  Sortiere(gesammelt);
  return gesammelt;
}

void Nutzlast::Sortiere(std::vector<Nutzdatei>& dateien) {
  std::sort(dateien.begin(), dateien.end(), [](const Nutzdatei& a, const Nutzdatei& b) {
    return text::VergleicheOrdinal(a.Pfad, b.Pfad) < 0;
  });
}

Nutzdatei Nutzlast::ImSpeicher(std::string pfad, std::string bytes) {
  Nutzdatei datei;
  datei.Pfad = std::move(pfad);
  // The size must be taken before the next line moves `bytes` away.
  datei.Groesse = static_cast<std::int64_t>(bytes.size());
  datei.Bytes = std::move(bytes);
  return datei;
}

void Nutzlast::Hashe(std::vector<Nutzdatei>& dateien) {
  for (Nutzdatei& datei : dateien) {
    // A hash that is already there is kept, so a second call does not read the files again.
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
