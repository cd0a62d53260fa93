/*
 * Writes the Linux side of the registration: the MIME package of a product, the launcher's desktop
 * entry and the default handler in the user's "mimeapps.list". Paths are derived from the given
 * folders, contents are built completely in memory, and each file is then replaced atomically.
 * Editing the list is a pure text function that splits the content into lines with their endings,
 * finds the section and the key, and puts the text together again. Reading and writing that list
 * happen around it, in SchemaLinux.
 */
#include "Global.Aktualisierung/Anmeldung/Systemanmeldung.h"

#include <optional>
#include <system_error>
#include <utility>

#include "Global.Aktualisierung/Anmeldung/Dateizuordnungen.h"
#include "Global.Aktualisierung/Anmeldung/Verknuepfungen.h"
#include "Plattform/Dateien.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"
#include "Plattform/Zwischendatei.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view Schemaschluessel = "x-scheme-handler/velmar";
constexpr std::string_view Starterdatei = "velmar-starter.desktop";
constexpr std::string_view Abschnitt = "[Default Applications]";

fs::path Paketdatei(const Systemorte& orte, std::string_view paket) {
  return Systemanmeldung::MimeOrdner(orte) / "packages" / dateien::Pfad(std::string(paket) + ".xml");
}

// The launcher's own desktop entry: that of a shortcut named "Velmar", whose Exec
// passes the link (" %u") in place of a product, hidden from menus.
std::string StarterDesktopdatei(const fs::path& starter) {
  // The entry is generated like that of a product and then altered, so its general form stays in
  // one place. The product name "starter" serves only to make the end of the Exec line
  // predictable.
  std::string text = Verknuepfungen::Desktopdatei(Produktverknuepfung{
      .Produkt = "starter", .Anzeigename = "Velmar", .Starter = dateien::Utf8(starter)});
  // Without file types and schemes the Exec line ends with the product switch.
  constexpr std::string_view produktteil = " --starte starter";
  // The leading line feed ties the match to the start of a line, so a "TryExec=" line is not taken
  // for it.
  const auto exec = text.find("\nExec=");
  const auto ende = exec == std::string::npos ? exec : text.find('\n', exec + 1);
  // Checked before replacing: if Desktopdatei ever ends the Exec line differently, this raises
  // instead of cutting into the wrong text.
  if (ende == std::string::npos || !std::string_view(text).substr(exec, ende - exec).ends_with(produktteil))
    throw Fehler(Fehlerart::UngueltigeOperation, "Desktop-Eintrag ohne Startbefehl.");
  text.replace(ende - produktteil.size(), produktteil.size(), " %u");
  text += "NoDisplay=true\n";
  text += "MimeType=" + std::string(Schemaschluessel) + ";\n";
  return text;
}

// A missing file reads as empty content, from which MimeappsSetzen makes a new list. An oversized
// one raises, so it is never overwritten with a shortened copy.
std::string LiesMimeapps(const fs::path& datei) {
  if (!dateien::Vorhanden(datei, dateien::Verweise::Folgen)) return {};
  auto inhalt = dateien::LiesTextBegrenzt(datei, Systemanmeldung::MimeappsHoechstens);
  if (!inhalt) throw Fehler(Fehlerart::UngueltigeDaten, "„" + dateien::Utf8(datei) + "“ ist größer als 16 MiB.");
  return std::move(*inhalt);
}

// One line of the file: its text and the ending it had ("\r\n", "\n", or none at the end).
struct Zeile {
  std::string_view text;
  std::string_view ende;
};

// The views point into the given content, which must outlive them. "a\r\nb" gives "a" with "\r\n"
// and "b" with no ending; a final line feed adds no empty line, so joining all parts restores the
// input exactly.
std::vector<Zeile> Zeilen(std::string_view inhalt) {
  std::vector<Zeile> zeilen;
  while (!inhalt.empty()) {
    const auto lf = inhalt.find('\n');
    if (lf == std::string_view::npos) {
      zeilen.push_back({inhalt, {}});
      break;
    }
    const std::size_t laenge = lf > 0 && inhalt[lf - 1] == '\r' ? lf - 1 : lf;
    zeilen.push_back({inhalt.substr(0, laenge), inhalt.substr(laenge, lf + 1 - laenge)});
    inhalt.remove_prefix(lf + 1);
  }
  return zeilen;
}

std::string_view OhneLeerraumVorn(std::string_view s) {
  const std::string_view kern = text::Trimme(s);
  // The pointer difference relies on Trimme returning a view into the same text.
  return kern.empty() ? kern : s.substr(static_cast<std::size_t>(kern.data() - s.data()));
}

}  // namespace

fs::path Systemanmeldung::MimeOrdner(const Systemorte& orte) {
  fs::path anwendungen = orte.Anwendungen;
  // A trailing separator leaves an empty file name, and parent_path would then only strip the
  // separator. "/x/share/applications/" is first reduced to "/x/share/applications", so the result
  // is "/x/share/mime".
  if (!anwendungen.has_filename() && anwendungen.has_relative_path()) anwendungen = anwendungen.parent_path();
  const fs::path oben = anwendungen.has_relative_path() ? anwendungen.parent_path() : fs::path();
  // A bare "applications" has no parent, so the folder goes inside it: "applications/mime".
  return oben.empty() ? anwendungen / "mime" : oben / "mime";
}

void Systemanmeldung::DateitypenLinux(const Systemorte& orte, std::string_view paket,
                                      const std::vector<Dateityp>& dateitypen) {
  const fs::path datei = Paketdatei(orte, paket);
  dateien::ErstelleOrdner(datei.parent_path());
  dateien::ErsetzeAtomar(datei, Dateizuordnungen::MimeXml(dateitypen));
}

void Systemanmeldung::DateitypenLinuxEntfernen(const Systemorte& orte, std::string_view paket) {
  dateien::EntferneBaum(Paketdatei(orte, paket));
  DateitypenLinuxAufraeumen(orte, paket);
}

void Systemanmeldung::DateitypenLinuxAufraeumen(const Systemorte& orte, std::string_view paket) noexcept {
  try {
    // Building the path can raise too, so it stands inside the try of this noexcept method.
    dateien::Zwischendatei::RaeumeAuf(Paketdatei(orte, paket));
  } catch (...) {
    // What cannot be named now goes with a later command.
  }
}

void Systemanmeldung::SchemaLinux(const fs::path& starter, const Systemorte& orte) {
  dateien::ErstelleOrdner(orte.Anwendungen);
  // The desktop entry is written before the list names it. If reading or replacing the list fails,
  // the previous default stays in force.
  dateien::ErsetzeAtomar(orte.Anwendungen / Starterdatei, StarterDesktopdatei(starter));
  dateien::ErstelleOrdner(orte.Konfiguration);
  const fs::path mimeapps = orte.Konfiguration / "mimeapps.list";
  dateien::ErsetzeAtomar(mimeapps, MimeappsSetzen(LiesMimeapps(mimeapps), Schemaschluessel, Starterdatei));
}

std::string Systemanmeldung::MimeappsSetzen(std::string_view inhalt, std::string_view schluessel,
                                            std::string_view wert) {
  const std::vector<Zeile> zeilen = Zeilen(inhalt);
  const std::string eintrag = std::string(schluessel) + "=" + std::string(wert);

  std::optional<std::size_t> kopf;
  for (std::size_t i = 0; i < zeilen.size() && !kopf; ++i)
    if (text::Trimme(zeilen[i].text) == Abschnitt) kopf = i;

  std::string ergebnis;
  // A line with something below it that lacks an ending gets a line feed; the
  // launcher's own lines end with a bare line feed, which every reader takes.
  const auto fuegeAn = [&](std::string_view text, std::string_view ende) {
    ergebnis.append(text).append(ende.empty() ? "\n" : ende);
  };
  if (!kopf) {
    // Without the section the old content is kept and a blank line set before the new header:
    // "a=b" becomes "a=b", an empty line, the header and the entry. Empty content gets no blank
    // line.
    ergebnis.assign(inhalt);
    if (!zeilen.empty()) {
      if (zeilen.back().ende.empty()) ergebnis += '\n';
      ergebnis += '\n';
    }
    fuegeAn(Abschnitt, "\n");
    fuegeAn(eintrag, "\n");
    return ergebnis;
  }

  // The section ends at the next line that opens with a bracket, so the same key in a later
  // section is left alone.
  std::size_t ende = *kopf + 1;
  while (ende < zeilen.size() && !OhneLeerraumVorn(zeilen[ende].text).starts_with('[')) ++ende;
  std::optional<std::size_t> vorhanden;
  const std::string anfang = std::string(schluessel) + "=";
  // Only the first line starting exactly with the key and "=" is replaced. A spelling such as "key
  // =" does not match; the new entry then goes directly below the header, ahead of it.
  for (std::size_t i = *kopf + 1; i < ende && !vorhanden; ++i)
    if (zeilen[i].text.starts_with(anfang)) vorhanden = i;

  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    // An empty optional equals no index, so without an existing entry this branch is not taken and
    // the header branch inserts the line.
    if (vorhanden == i) {
      fuegeAn(eintrag, "\n");
    } else if (i == *kopf) {
      fuegeAn(zeilen[i].text, zeilen[i].ende);
      if (!vorhanden) fuegeAn(eintrag, "\n");
    } else {
      ergebnis.append(zeilen[i].text).append(zeilen[i].ende);
    }
  }
  return ergebnis;
}

}  // namespace velmar::aktualisierung
