// The verdict of the package check: how far the package is trusted, why not,
// and who signed it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Pakete/Paketinhalt.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::pakete {

enum class Pruefstufe {
  Gueltig = 0,              // signature, chains, revocation and content all good
  SperreNichtPruefbar = 1,  // all good, but some certificate's revocation stayed undetermined
  Ungueltig = 2,            // refused; Grund says why
  Unsigniert = 3,           // the package carries no "signatur.json"
};

// The value's name ("Gueltig", ...), as the publisher's tool prints it.
constexpr std::string_view Name(Pruefstufe stufe) noexcept {
  switch (stufe) {
    case Pruefstufe::Gueltig:
      return "Gueltig";
    case Pruefstufe::SperreNichtPruefbar:
      return "SperreNichtPruefbar";
    case Pruefstufe::Ungueltig:
      return "Ungueltig";
    case Pruefstufe::Unsigniert:
      return "Unsigniert";
  }
  return "?";
}

struct Pruefergebnis {
  static constexpr std::string_view SperreHinweis = "Die Sperre der Zertifikate liess sich nicht prüfen.";
  static constexpr std::string_view NichtSigniert = "Das Paket ist nicht signiert.";

  Pruefstufe Stufe = Pruefstufe::Ungueltig;
  // The reason of Ungueltig and Unsigniert, SperreHinweis for SperreNichtPruefbar,
  // nothing for Gueltig.
  std::optional<std::string> Grund;
  std::optional<std::string> Herausgeber;    // the signer's short name
  std::optional<std::string> Fingerabdruck;  // SHA-256 of the signing certificate
  std::optional<Zeitpunkt> Signiert;         // the time stamp's time, when one was present and valid
  std::vector<Paketeintrag> Eintraege;       // the payload as read, sorted by path; empty unless trusted

  // Gueltig or SperreNichtPruefbar.
  bool Vertrauenswuerdig() const noexcept {
    return Stufe == Pruefstufe::Gueltig || Stufe == Pruefstufe::SperreNichtPruefbar;
  }

  // A refusal: Ungueltig with the reason, everything else empty.
  static Pruefergebnis Ungueltig(std::string grund) { return {Pruefstufe::Ungueltig, std::move(grund), {}, {}, {}, {}}; }
  // A package without signature file.
  static Pruefergebnis Unsigniert() { return {Pruefstufe::Unsigniert, std::string(NichtSigniert), {}, {}, {}, {}}; }
};

}  // namespace velmar::pakete
