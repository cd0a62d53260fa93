// Signed packages for tests and benchmarks: the content table of a payload,
// the RSA signature over its bytes and the signature file, written as the
// publisher writes them. The archive itself is made by an independent tool.
#pragma once

#include <boost/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Pakete/Base64.h"
#include "Global.Pakete/Paketinhalt.h"
#include "Global.Pakete/Zertifikatsteile.h"
#include "Global.Zertifikate/Zertifikatsbauer.h"
#include "Plattform/Text.h"
#include "Testhilfe/DerBau.h"

namespace velmar::pakete::paketbau {

inline Paketeintrag Eintrag(std::string pfad, std::string_view inhalt) {
  return {std::move(pfad), static_cast<std::int64_t>(inhalt.size()), text::Hex(derbau::Hash(EVP_sha256(), inhalt))};
}

// "inhalt.json" listing the entries in their order.
inline std::string Inhaltsverzeichnis(const std::vector<Paketeintrag>& eintraege) {
  boost::json::array liste;
  for (const auto& e : eintraege) liste.push_back({{"pfad", e.Pfad}, {"groesse", e.Groesse}, {"sha256", e.Sha256}});
  return boost::json::serialize(boost::json::object{{"format", 1}, {"eintraege", std::move(liste)}});
}

// The signature value over the table bytes: RSA PKCS #1 v1.5 with SHA-256 (or
// whatever the key's kind signs with).
inline std::string Signiere(const zertifikate::Schluessel& schluessel, std::string_view tabelle) {
  return derbau::Signiere(schluessel.get(), EVP_sha256(), tabelle);
}

// "signatur.json": the signing certificate first, then the rest of its chain.
inline std::string Signaturdatei(const std::vector<zertifikate::Zertifikat>& zertifikate, std::string_view wert,
                                 std::optional<std::string_view> token = std::nullopt) {
  boost::json::array liste;
  for (const auto& z : zertifikate) liste.push_back(boost::json::string(Base64::Schreibe(zertifikate::Zertifikatsbauer::Der(z))));
  boost::json::object datei{{"format", 1}, {"zertifikate", std::move(liste)}, {"signatur", Base64::Schreibe(wert)}};
  if (token) datei["zeitstempel"] = Base64::Schreibe(*token);
  return boost::json::serialize(datei);
}

// An RFC 3161 token over the signature value, issued by `stelle` at `zeit`
// (RSA, SHA-256), carrying `zertifikate`: the CMS structure written out by hand,
// so that the time can lie in the past.
inline std::string Zeitstempeltoken(const zertifikate::Ausweis& stelle, std::string_view wert, const Zeitpunkt& zeit,
                                    const std::vector<zertifikate::Zertifikat>& zertifikate) {
  using namespace derbau;
  const std::string tstInfoArt = "1.2.840.113549.1.9.16.1.4";
  const std::string tstInfo = Seq({Int(1), Oid("1.2.3.4.1"), Seq({Algorithmus("2.16.840.1.101.3.4.2.1"),
                                   Oktette(Hash(EVP_sha256(), wert))}), Int(42), Gen(zeit)});
  const std::string attribute = Verbinde({
      Seq({Oid("1.2.840.113549.1.9.3"), Set({Oid(tstInfoArt)})}),
      Seq({Oid("1.2.840.113549.1.9.4"), Set({Oktette(Hash(EVP_sha256(), tstInfo))})}),
  });
  const std::string signatur = derbau::Signiere(stelle.schluessel.get(), EVP_sha256(), Tlv(0x31, attribute));
  std::string zertifikatsbytes;
  for (const auto& z : zertifikate) zertifikatsbytes += zertifikate::Zertifikatsbauer::Der(z);
  const std::string unterzeichner = Seq({
      Int(1),
      Seq({Zertifikatsteile::AusstellerDer(*stelle.zertifikat), Int(Zertifikatsteile::Seriennummer(*stelle.zertifikat))}),
      Algorithmus("2.16.840.1.101.3.4.2.1"),
      Kontext(0, attribute),
      Algorithmus("1.2.840.113549.1.1.1"),
      Oktette(signatur),
  });
  const std::string signedData = Seq({
      Int(3),
      Set({Algorithmus("2.16.840.1.101.3.4.2.1")}),
      Seq({Oid(tstInfoArt), Kontext(0, Oktette(tstInfo))}),
      Kontext(0, zertifikatsbytes),
      Set({unterzeichner}),
  });
  return Seq({Oid("1.2.840.113549.1.7.2"), Kontext(0, signedData)});
}

}  // namespace velmar::pakete::paketbau
