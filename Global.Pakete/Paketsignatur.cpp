// The package check and the reading of "signatur.json".
#include "Global.Pakete/Paketsignatur.h"

#include <openssl/evp.h>

#include <boost/json.hpp>

#include <new>
#include <unordered_map>
#include <unordered_set>

#include "Global.Paketvertrag/Paketdatei.h"
#include "Global.Pakete/Base64.h"
#include "Global.Pakete/Zeitstempel.h"
#include "Global.Pakete/Zertifikatsteile.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Fehler.h"
#include "Plattform/Json.h"
#include "Plattform/Text.h"

namespace velmar::pakete {

namespace {

namespace bj = boost::json;
using aktualisierung::Paketdatei;
using zertifikate::Zertifikatsbauer;

static_assert(Paketdatei::HoechstNutzlast == Paketinhalt::HoechstEintraege);

// Why opening refused the package, in the words of the check.
std::string Abweisung(const ZipArchiv::Abgewiesen& abgewiesen) {
  switch (abgewiesen.Warum()) {
    case ZipArchiv::Abgewiesen::Grund::FremdeDaten:
      return "Das Paket enthält Daten ausserhalb des Archivs.";
    case ZipArchiv::Abgewiesen::Grund::ZuVieleEintraege:
      return "Mehr als " + std::to_string(Paketinhalt::HoechstEintraege) + " Einträge.";
    case ZipArchiv::Abgewiesen::Grund::ZuGrossesVerzeichnis:
      return "Das zentrale Verzeichnis des Pakets ist zu gross.";
    case ZipArchiv::Abgewiesen::Grund::DoppelterName:
      break;  // the content table's own message, naming the member
  }
  return abgewiesen.what();
}

std::string Gequotet(std::string_view pfad) { return text::Zitat(Paketinhalt::Kurz(pfad)); }

std::string_view Artname(Fehlerart art) {
  switch (art) {
    case Fehlerart::EinAusgabe:
      return "EinAusgabe";
    case Fehlerart::Zugriff:
      return "Zugriff";
    case Fehlerart::UngueltigeDaten:
      return "UngueltigeDaten";
    case Fehlerart::UngueltigeOperation:
      return "UngueltigeOperation";
    case Fehlerart::Abbruch:
      return "Abbruch";
    case Fehlerart::Argument:
      return "Argument";
  }
  return "Fehler";
}

Pruefergebnis Unpruefbar(std::string_view art) {
  return Pruefergebnis::Ungueltig("Das Paket lässt sich nicht prüfen (" + std::string(art) + ").");
}

// Runs one stage of the check and turns whatever escapes it into a refusal, so
// that no defect can let a package through. `zip`: the stage reads the archive,
// whose own failures of invalid data mean the file is no usable ZIP.
template <typename Stufe>
Pruefergebnis Abgesichert(bool zip, Stufe&& stufe) {
  try {
    return stufe();
  } catch (const ZipArchiv::Abgewiesen& abgewiesen) {
    if (zip) return Pruefergebnis::Ungueltig(Abweisung(abgewiesen));
    return Unpruefbar(Artname(abgewiesen.Art()));
  } catch (const Fehler& fehler) {
    if (zip && fehler.Art() == Fehlerart::UngueltigeDaten)
      return Pruefergebnis::Ungueltig(std::string("Das Paket ist kein gültiges ZIP: ") + fehler.what());
    return Unpruefbar(Artname(fehler.Art()));
  } catch (const std::bad_alloc&) {
    return Unpruefbar("Speichermangel");
  } catch (const std::exception&) {
    return Unpruefbar("Ausnahme");
  } catch (...) {
    return Unpruefbar("Unbekannt");
  }
}

// A plain JSON integer 1: no fraction, no exponent.
bool IstFormatEins(const bj::value* wert) { return wert != nullptr && wert->is_int64() && wert->get_int64() == 1; }

std::string KeinZip(std::string_view meldung) {
  return "Das Paket ist kein gültiges ZIP: " + std::string(meldung);
}

// Steps 1-3: the two reserved members, each bounded before anything is parsed;
// or the verdict that ends the check.
std::optional<Pruefergebnis> LiesReservierte(const ZipArchiv& zip, std::string& inhalt,
                                             std::string& signatur) {
  const ZipArchiv::Eintrag* signaturEintrag = zip.Finde(Paketinhalt::Signaturdatei);
  if (signaturEintrag == nullptr) return Pruefergebnis::Unsigniert();
  const ZipArchiv::Eintrag* inhaltEintrag = zip.Finde(Paketinhalt::Inhaltsverzeichnis);
  if (inhaltEintrag == nullptr) return Pruefergebnis::Ungueltig("Dem Paket fehlt das Inhaltsverzeichnis.");
  std::optional<std::string> inhaltBytes =
      Paketinhalt::LiesBegrenzt(zip, *inhaltEintrag, Paketinhalt::HoechstVerzeichnisBytes);
  std::optional<std::string> signaturBytes;
  if (inhaltBytes)
    signaturBytes = Paketinhalt::LiesBegrenzt(zip, *signaturEintrag, Paketsignatur::HoechstSignaturBytes);
  if (!signaturBytes) return Pruefergebnis::Ungueltig("Inhaltsverzeichnis oder Signatur sind zu gross.");
  inhalt = std::move(*inhaltBytes);
  signatur = std::move(*signaturBytes);
  return std::nullopt;
}

// The archive opened again, now with the full check, before any payload member
// is read. The signature was verified over the reserved members as the first
// look read them through the central directory alone; the verdict may stand for
// this archive only if it gives the very same bytes for both of them. The full
// check refuses a name that occurs twice, so a package with two "inhalt.json"
// (of which the first look took the first) never passes, whichever of them was
// signed; and it compares every local header with the central directory, which
// the first look did only for the two members it read. Comparing the bytes
// themselves, rather than trusting that both opens chose the same entries, also
// refuses a package whose reserved members were changed in between.
ZipArchiv VollGeprueft(const std::function<ZipArchiv()>& oeffnen, std::string_view inhalt,
                       std::string_view signatur) {
  try {
    ZipArchiv voll = oeffnen();
    const struct {
      std::string_view name, bytes;
      std::uint64_t grenze;
    } reservierte[] = {{Paketinhalt::Inhaltsverzeichnis, inhalt, Paketinhalt::HoechstVerzeichnisBytes},
                       {Paketinhalt::Signaturdatei, signatur, Paketsignatur::HoechstSignaturBytes}};
    for (const auto& r : reservierte) {
      const ZipArchiv::Eintrag* eintrag = voll.Finde(r.name);
      std::optional<std::string> wieder =
          eintrag ? Paketinhalt::LiesBegrenzt(voll, *eintrag, r.grenze) : std::nullopt;
      if (wieder != r.bytes)
        throw Fehler(Fehlerart::UngueltigeDaten, Gequotet(r.name) + " ist nicht eindeutig.");
    }
    return voll;
  } catch (const ZipArchiv::Abgewiesen& abgewiesen) {
    // The file changed since the first look read its frame.
    throw Fehler(Fehlerart::UngueltigeDaten, Abweisung(abgewiesen));
  } catch (const Fehler& fehler) {
    if (fehler.Art() != Fehlerart::UngueltigeDaten) throw;
    throw Fehler(Fehlerart::UngueltigeDaten, KeinZip(fehler.what()));
  }
}

// The check of an open archive, opened with either check; `vollOeffnen` opens
// it again with the full check when `zip` was not, and `behalten` (when given)
// keeps that archive after a trustworthy verdict.
Pruefergebnis PruefeArchiv(const ZipArchiv& zip, const std::function<ZipArchiv()>& vollOeffnen,
                           const Vertrauen& vertrauen, std::optional<ZipArchiv>* behalten = nullptr,
                           aktualisierung::Entpackziel* ziel = nullptr) {
  std::string inhalt, signatur;
  if (auto urteil = LiesReservierte(zip, inhalt, signatur)) return std::move(*urteil);
  auto inhaltLesen = [&]() -> std::vector<Paketeintrag> {
    if (zip.Geprueft() == ZipArchiv::Pruefung::Voll) return Paketinhalt::Lies(zip, ziel);
    ZipArchiv voll = VollGeprueft(vollOeffnen, inhalt, signatur);
    std::vector<Paketeintrag> liste = Paketinhalt::Lies(voll, ziel);
    if (behalten != nullptr) *behalten = std::move(voll);
    return liste;
  };
  Pruefergebnis ergebnis = Paketsignatur::Pruefe(inhalt, signatur, inhaltLesen, vertrauen);
  if (behalten != nullptr && !ergebnis.Vertrauenswuerdig()) behalten->reset();
  return ergebnis;
}

// Steps 12 to 14: the payload must be exactly what the table lists.
Fehlermeldung Abweichung(const std::vector<Paketeintrag>& tabelle, const std::vector<Paketeintrag>& inhalt) {
  std::unordered_map<std::string_view, const Paketeintrag*> offen;
  offen.reserve(tabelle.size());
  for (const Paketeintrag& eintrag : tabelle) {
    if (!offen.emplace(eintrag.Pfad, &eintrag).second) return "Das Inhaltsverzeichnis nennt einen Pfad doppelt.";
  }
  for (const Paketeintrag& mitglied : inhalt) {
    auto treffer = offen.find(mitglied.Pfad);
    if (treffer == offen.end()) return Gequotet(mitglied.Pfad) + " steht nicht im Inhaltsverzeichnis.";
    const Paketeintrag& gelistet = *treffer->second;
    offen.erase(treffer);
    if (gelistet.Groesse != mitglied.Groesse || gelistet.Sha256 != mitglied.Sha256)
      return Gequotet(mitglied.Pfad) + " wurde verändert.";
  }
  for (const Paketeintrag& eintrag : tabelle) {
    if (offen.contains(eintrag.Pfad)) return Gequotet(eintrag.Pfad) + " fehlt im Paket.";
  }
  return {};
}

}  // namespace

Pruefergebnis Paketsignatur::Pruefe(const std::filesystem::path& paket, const Vertrauen& vertrauen) {
  return Abgesichert(false, [&] {
    dateien::Deskriptor datei;
    try {
      datei = dateien::OeffneZumLesen(paket);
    } catch (const Fehler& fehler) {
      if (!fehler.IstEinAusgabeOderZugriff() && fehler.Art() != Fehlerart::Argument) throw;
      return Pruefergebnis::Ungueltig(std::string("Die Datei lässt sich nicht lesen: ") + fehler.what());
    }
    return Pruefe(datei, vertrauen);
  });
}

Pruefergebnis Paketsignatur::Pruefe(const dateien::Deskriptor& zip, const Vertrauen& vertrauen) {
  std::optional<ZipArchiv> gelesen;
  return Pruefe(zip, vertrauen, gelesen);
}

Pruefergebnis Paketsignatur::Pruefe(const dateien::Deskriptor& zip, const Vertrauen& vertrauen,
                                    std::optional<ZipArchiv>& gelesen, aktualisierung::Entpackziel* ziel) {
  if (!zip.Offen()) WirfArgument("zip");
  gelesen.reset();
  Pruefergebnis ergebnis = Abgesichert(true, [&] {
    // A forged package must cost no more than its two small members: opening
    // reads the end record first and refuses more entries than a package may
    // hold before the central directory is read; the full check reads a local
    // header for every member, so it waits until the signature and the chains
    // have passed.
    ZipArchiv verzeichnis = ZipArchiv::Oeffne(zip, ZipArchiv::Pruefung::NurVerzeichnis, Paketdatei::Archivgrenzen);
    return PruefeArchiv(
        verzeichnis, [&zip] { return ZipArchiv::Oeffne(zip, ZipArchiv::Pruefung::Voll, Paketdatei::Archivgrenzen); },
        vertrauen, &gelesen, ziel);
  });
  if (!ergebnis.Vertrauenswuerdig()) gelesen.reset();
  return ergebnis;
}

Pruefergebnis Paketsignatur::Pruefe(const ZipArchiv& zip, const Vertrauen& vertrauen) {
  // The payload is read from this very archive, so it must have had the full check.
  if (zip.Geprueft() != ZipArchiv::Pruefung::Voll) WirfArgument("zip");
  return Abgesichert(true, [&] { return PruefeArchiv(zip, nullptr, vertrauen); });
}

Pruefergebnis Paketsignatur::Pruefe(std::string_view inhalt, std::string_view signatur,
                                    const Inhaltsleser& inhaltLesen, const Vertrauen& vertrauen) {
  if (!inhaltLesen) WirfArgument("inhaltLesen");
  return Abgesichert(false, [&] {
    // 4. The signature file.
    std::string meldung;
    std::optional<Signaturdatei> datei = LiesSignatur(signatur, meldung);
    if (!datei) return Pruefergebnis::Ungueltig(meldung);

    // 5-6. The signature over the exact table bytes, by a code-signing certificate.
    const Zertifikat& signierer = datei->Zertifikate.front();
    if (!Zertifikatsteile::SignaturGilt(*signierer, EVP_PKEY_RSA, EVP_sha256(), inhalt, datei->Wert))
      return Pruefergebnis::Ungueltig("Die Signatur passt nicht zum Inhaltsverzeichnis.");
    if (!HatVerwendung(signierer, zertifikate::Codesignatur))
      return Pruefergebnis::Ungueltig("Das Zertifikat ist nicht für Codesignatur bestimmt.");

    // 7-8. The time stamp and its authority's chain at the stamped time.
    std::optional<Zeitstempeltoken> token;
    bool sperreUnbekannt = false;
    if (datei->Zeitstempel) {
      std::string fehler;
      if (!Zeitstempel::PruefeToken(*datei->Zeitstempel, datei->Wert, token, fehler) || !token)
        return Pruefergebnis::Ungueltig("Zeitstempel: " + fehler);
      Kettenergebnis stelle = Kette(token->Stelle, token->Zertifikate, vertrauen, token->Zeit, KetteDerZeitstempelstelle);
      if (stelle.Meldung) return Pruefergebnis::Ungueltig(stelle.Meldung.Text());
      sperreUnbekannt = stelle.SperreUnbekannt;
    }

    // 9. The publisher's chain, at the stamped time or now.
    const Zeitpunkt zeit = token ? token->Zeit : Zeitpunkt::JetztUtc();
    Kettenergebnis herausgeber = Kette(signierer, datei->Zertifikate, vertrauen, zeit, KetteDesHerausgebers);
    if (herausgeber.Meldung) return Pruefergebnis::Ungueltig(herausgeber.Meldung.Text());
    sperreUnbekannt = sperreUnbekannt || herausgeber.SperreUnbekannt;

    // 10-14. Only a package whose signature and chains passed is unpacked.
    std::optional<std::vector<Paketeintrag>> tabelle = Paketinhalt::AusVerzeichnis(inhalt, meldung);
    if (!tabelle) return Pruefergebnis::Ungueltig(meldung);
    std::vector<Paketeintrag> eintraege;
    try {
      eintraege = inhaltLesen();
    } catch (const Fehler& fehler) {
      if (fehler.Art() != Fehlerart::UngueltigeDaten) throw;
      return Pruefergebnis::Ungueltig(fehler.what());
    }
    if (Fehlermeldung abweichung = Abweichung(*tabelle, eintraege))
      return Pruefergebnis::Ungueltig(std::move(abweichung).Text());

    // 15-18.
    Pruefergebnis ergebnis;
    ergebnis.Stufe = sperreUnbekannt ? Pruefstufe::SperreNichtPruefbar : Pruefstufe::Gueltig;
    if (sperreUnbekannt) ergebnis.Grund = std::string(Pruefergebnis::SperreHinweis);
    ergebnis.Herausgeber = Herausgeber(signierer);
    ergebnis.Fingerabdruck = Zertifikatsbauer::Fingerabdruck(signierer);
    if (token) ergebnis.Signiert = token->Zeit;
    ergebnis.Eintraege = std::move(eintraege);
    return ergebnis;
  });
}

std::optional<Paketsignatur::Signaturdatei> Paketsignatur::LiesSignatur(std::string_view bytes, std::string& meldung) {
  meldung = "Die Signatur ist unlesbar.";
  if (bytes.size() > HoechstSignaturBytes) return std::nullopt;
  json::Dokument dokument = json::LiesStreng(bytes, 8);
  if (!dokument.wert) return std::nullopt;

  const bj::object* wurzel = dokument.wert->if_object();
  if (wurzel == nullptr || !IstFormatEins(wurzel->if_contains("format"))) {
    meldung = "Unbekanntes Format der Signatur.";
    return std::nullopt;
  }
  const bj::value* zertifikate = wurzel->if_contains("zertifikate");
  const bj::value* wert = wurzel->if_contains("signatur");
  if (zertifikate == nullptr || !zertifikate->is_array() || zertifikate->get_array().empty() ||
      zertifikate->get_array().size() > HoechstZertifikate || wert == nullptr || !wert->is_string()) {
    meldung = "Der Signatur fehlen Zertifikate oder Signaturwert.";
    return std::nullopt;
  }

  Signaturdatei datei;
  for (const bj::value& element : zertifikate->get_array()) {
    if (!element.is_string()) return std::nullopt;
    std::optional<std::string> der = Base64::Lies(element.get_string());
    if (!der) return std::nullopt;
    std::optional<Zertifikat> zertifikat = Zertifikatsbauer::AusDer(*der);
    if (!zertifikat) return std::nullopt;
    datei.Zertifikate.push_back(std::move(*zertifikat));
  }
  if (const bj::value* token = wurzel->if_contains("zeitstempel"); token != nullptr && token->is_string()) {
    datei.Zeitstempel = Base64::Lies(token->get_string());
    if (!datei.Zeitstempel) return std::nullopt;
  }
  std::optional<std::string> signaturwert = Base64::Lies(wert->get_string());
  if (!signaturwert) return std::nullopt;
  datei.Wert = std::move(*signaturwert);
  meldung.clear();
  return datei;
}

}  // namespace velmar::pakete
