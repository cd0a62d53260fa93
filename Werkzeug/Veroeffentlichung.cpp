#include "Werkzeug/Veroeffentlichung.h"

#include <boost/json.hpp>

#include <cerrno>
#include <system_error>

#include "Global.Aktualisierung/Ablage/Fassungsmanifest.h"
#include "Global.Aktualisierung/Ablage/Stueckkarte.h"
#include "Global.Paketvertrag/Fassungsnummer.h"
#include "Global.Paketvertrag/Namen.h"
#include "Global.Aktualisierung/Quellen/Quellaufbau.h"
#include "Global.Pakete/Paketinhalt.h"
#include "Plattform/Dateien.h"
#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/Json.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Sha256.h"
#include "Plattform/ZipArchiv.h"
#include "Plattform/Text.h"
#include "Plattform/Zwischendatei.h"

namespace velmar::werkzeug {

namespace fs = std::filesystem;
namespace bj = boost::json;
using aktualisierung::Fassungsmanifest;
using aktualisierung::Quellaufbau;
using aktualisierung::Rid;

namespace {

std::string Genannt(const fs::path& pfad) { return text::Zitat(dateien::Utf8(pfad)); }

// The order file's name of any identifier: a package must never take it.
bool IstAuftragsname(std::string_view datei) {
  // Every known identifier is tested, not just the one being published, because the order files of
  // all identifiers lie in the same version folder as the package.
  for (std::string_view rid : Rid::Bekannte) {
    // The length test makes prefix and suffix meet without gap or overlap: for an identifier of 9
    // characters only a name of exactly 14 can match, so a longer name that merely begins with the
    // identifier stays allowed.
    if (datei.size() == rid.size() + 5 && datei.starts_with(rid) && datei.ends_with(".json")) return true;
  }
  return false;
}

Fehlermeldung PruefeAngaben(const Veroeffentlichung::Angaben& a, const std::string& datei) {
  if (!aktualisierung::Fassungsnummer::Gueltig(a.Fassung)) return "Ungültige Fassung „" + a.Fassung + "“.";
  if (!Rid::Bekannt(a.Rid)) return "Unbekannte RID „" + a.Rid + "“.";
  // The launcher fetches only addresses that pass Relativ, the version folder included.
  if (datei.find('/') != std::string::npos || !Fassungsmanifest::PfadSicher(datei) ||
      IstAuftragsname(datei) || !Quellaufbau::Relativ("fassungen/" + a.Fassung + "/" + datei))
    return text::Zitat(datei) + " taugt nicht als Dateiname des Pakets.";
  if (dateien::Vorhanden(a.Quelle, dateien::Verweise::Folgen) && !dateien::IstOrdner(a.Quelle))
    return Genannt(a.Quelle) + " ist kein Ordner.";
  return {};
}

fs::path Fassungsordner(const fs::path& quelle, const std::string& fassung) {
  return quelle / "fassungen" / dateien::Pfad(fassung);
}

// Whether the file holds exactly the content of that SHA-256.
bool HatInhalt(const fs::path& datei, const std::string& sha256) {
  // The existence test comes first, so a missing target counts as different content and is never
  // hashed.
  return dateien::IstDatei(datei) && Sha256::VonDatei(datei) == sha256;
}

// Copies the file to its place in the source: beside it first, then renamed over it.
void LegeAb(const fs::path& von, const fs::path& nach) {
  dateien::ErstelleOrdner(nach.parent_path());
  dateien::Zwischendatei neu(nach);
  dateien::KopiereUeber(von, neu.Pfad());
  neu.Veroeffentliche();
}

// Writes the chunk map beside its file unless a valid one of that file is there.
void LegeKarteAb(const fs::path& quelle, const aktualisierung::Stueckkarte& karte) {
  using aktualisierung::Stueckkarte;
  const fs::path ziel = quelle / dateien::Pfad(Stueckkarte::Adresse(karte.Sha256));
  if (dateien::IstDatei(ziel)) {
    const std::optional<std::string> da = dateien::LiesTextBegrenzt(ziel, Stueckkarte::Hoechstens(karte.Groesse));
    if (da && Stueckkarte::Lies(*da, karte.Groesse, karte.Sha256)) return;
  }
  dateien::ErsetzeAtomar(ziel, karte.ZuText());
}

// Writes the order file and reads it back the way the launcher does.
Fehlermeldung SchreibeAuftrag(const Veroeffentlichung::Angaben& a, const std::string& datei, const std::string& sha256,
                              bool einzeldateien) {
  const std::string text = Veroeffentlichung::Auftrag(datei, sha256, einzeldateien);
  const std::optional<aktualisierung::FassungsAuftrag> auftrag = Quellaufbau::LiesAuftrag(a.Fassung, text);
  if (!auftrag || !Quellaufbau::Relativ(auftrag->Url) || auftrag->Sha256 != sha256)
    return "Die Angaben für " + a.Rid + " liessen sich nicht wieder lesen.";
  dateien::ErstelleOrdner(Fassungsordner(a.Quelle, a.Fassung));
  dateien::ErsetzeAtomar(a.Quelle / dateien::Pfad(Quellaufbau::Angaben(a.Fassung, a.Rid)), text);
  return {};
}

// A package is taken as it is, but it must at least be a signed one.
Fehlermeldung PruefePaket(const fs::path& paket) {
  if (!dateien::IstDatei(paket)) return "Das Paket " + Genannt(paket) + " gibt es nicht.";
  try {
    const ZipArchiv zip = ZipArchiv::Oeffne(paket);
    if (zip.Finde(pakete::Paketinhalt::Signaturdatei) == nullptr ||
        zip.Finde(pakete::Paketinhalt::Inhaltsverzeichnis) == nullptr)
      return Genannt(paket) + " ist kein signiertes Paket: „inhalt.json“ oder „signatur.json“ fehlt.";
  } catch (const Fehler& f) {
    if (f.Art() != Fehlerart::UngueltigeDaten) throw;
    return Genannt(paket) + " ist kein ZIP-Archiv: " + f.what();
  }
  return {};
}

}  // namespace

std::string Veroeffentlichung::StandardDatei(const Angaben& angaben, bool einzeldateien) {
  // The two modes get different default names, so their packages can lie side by side in one
  // version folder. The order file is shared, however: the later call for an identifier decides
  // which one it names.
  return angaben.Rid + (einzeldateien ? ".manifest.paket" : ".paket");
}

std::string Veroeffentlichung::Auftrag(const std::string& datei, const std::string& sha256,
                                       bool einzeldateien) {
  return json::Schreibe(bj::object{{"datei", datei}, {"sha256", sha256}, {"einzeldateien", einzeldateien}});
}

std::string Veroeffentlichung::Ziel(const std::string& fassung) {
  return json::Schreibe(bj::object{{"fassung", fassung}});
}

Fehlermeldung Veroeffentlichung::Archiv(const Angaben& angaben, const fs::path& paket) {
  const std::string datei = angaben.Datei.empty() ? StandardDatei(angaben, false) : angaben.Datei;
  if (Fehlermeldung fehler = PruefeAngaben(angaben, datei)) return fehler;
  if (Fehlermeldung fehler = PruefePaket(paket)) return fehler;

  const std::string sha256 = Sha256::VonDatei(paket);
  const fs::path ziel = Fassungsordner(angaben.Quelle, angaben.Fassung) / dateien::Pfad(datei);
  if (!HatInhalt(ziel, sha256)) LegeAb(paket, ziel);
  return SchreibeAuftrag(angaben, datei, sha256, false);
}

Fehlermeldung Veroeffentlichung::Einzeldateien(const Angaben& angaben, const fs::path& ordner,
                                               const std::string& produkt,
                                               const std::optional<std::string>& mindestStarter,
                                               const Signierer& signierer) {
  const std::string datei = angaben.Datei.empty() ? StandardDatei(angaben, true) : angaben.Datei;
  if (auto fehler = PruefeAngaben(angaben, datei)) return fehler;
  if (auto fehler = Paketbauer::PruefeSignierer(signierer)) return fehler;
  std::string meldung;
  std::optional<std::vector<Nutzdatei>> dateien = Nutzlast::Sammle(ordner, meldung);
  if (!dateien) return meldung;

  // The manifest's rules are checked before any file is read; the digests follow.
  Fassungsmanifest manifest{produkt, angaben.Fassung, mindestStarter, {}};
  aktualisierung::RidInhalt inhalt;
  const std::string vorlaeufig(64, '0');
  for (const Nutzdatei& d : *dateien)
    inhalt.Dateien.push_back(aktualisierung::ManifestDatei{d.Pfad, vorlaeufig, d.Groesse});
  manifest.Rids.emplace_back(angaben.Rid, std::move(inhalt));
  if (Fehlermeldung fehler = Fassungsmanifest::Pruefe(manifest)) return fehler;
  // A large file is cut into pieces in the pass that hashes it.
  std::vector<std::optional<aktualisierung::Stueckkarte>> karten(dateien->size());
  for (std::size_t i = 0; angaben.Stueckkarten && i < dateien->size(); ++i) {
    Nutzdatei& d = (*dateien)[i];
    if (d.Bytes || static_cast<std::uint64_t>(d.Groesse) < aktualisierung::Stueckkarte::Schwelle) continue;
    aktualisierung::Stueckung s = aktualisierung::Stueckelung::VonDatei(dateien::OeffneZumLesen(d.Datei), d.Datei,
                                                                       true, {});
    d.Sha256 = s.Sha256;
    karten[i] = aktualisierung::Stueckkarte{static_cast<std::uint64_t>(d.Groesse), s.Sha256, std::move(s.Stuecke)};
  }
  Nutzlast::Hashe(*dateien);
  auto& eintraege = manifest.Rids.front().second.Dateien;
  for (std::size_t i = 0; i < dateien->size(); ++i) eintraege[i]->Sha256 = (*dateien)[i].Sha256;

  for (std::size_t i = 0; i < dateien->size(); ++i) {
    const Nutzdatei& d = (*dateien)[i];
    const fs::path ziel = angaben.Quelle / "dateien" / dateien::Pfad(d.Sha256);
    if (!HatInhalt(ziel, d.Sha256)) LegeAb(d.Datei, ziel);
    if (karten[i]) LegeKarteAb(angaben.Quelle, *karten[i]);
  }
  const fs::path paket = Fassungsordner(angaben.Quelle, angaben.Fassung) / dateien::Pfad(datei);
  dateien::ErstelleOrdner(paket.parent_path());
  std::vector<Nutzdatei> mitglieder{
      Nutzlast::ImSpeicher("manifest.json", Fassungsmanifest::ZuJson(manifest))};
  if (auto fehler = Paketbauer::Baue(std::move(mitglieder), paket, signierer)) return fehler;
  return SchreibeAuftrag(angaben, datei, Sha256::VonDatei(paket), true);
}

Fehlermeldung Veroeffentlichung::SetzeZiel(const fs::path& quelle, const std::string& fassung) {
  if (!aktualisierung::Fassungsnummer::Gueltig(fassung)) return "Ungültige Fassung „" + fassung + "“.";
  bool veroeffentlicht = false;
  for (std::string_view rid : Rid::Bekannte)
    veroeffentlicht =
        veroeffentlicht || dateien::IstDatei(quelle / dateien::Pfad(Quellaufbau::Angaben(fassung, std::string(rid))));
  if (!veroeffentlicht)
    return "Die Fassung " + fassung + " ist in " + Genannt(quelle) + " nicht veröffentlicht.";
  const std::string text = Ziel(fassung);
  if (Quellaufbau::LiesZiel(text) != fassung) return "„ziel.json“ liesse sich nicht wieder lesen.";
  dateien::ErsetzeAtomar(quelle / Quellaufbau::Ziel, text);
  return {};
}

}  // namespace velmar::werkzeug
