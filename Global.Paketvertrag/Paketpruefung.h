// The package check the store calls before it unpacks anything: the package,
// open for reading, the version order, the store's runtime identifier and the
// package's SHA-256 text (lower case). An error message refuses the package;
// none accepts it. A check that reads the package as an archive and lets it
// pass hands that archive to the package (Paketdatei::Geprueft), and the store
// unpacks exactly that.
#pragma once

#include <functional>
#include <string>

#include "Global.Paketvertrag/FassungsAuftrag.h"
#include "Global.Paketvertrag/Paketdatei.h"
#include "Plattform/Fehlermeldung.h"

namespace velmar::aktualisierung {

using Paketpruefung = std::function<Fehlermeldung(
    Paketdatei& paket, const FassungsAuftrag& auftrag, const std::string& rid, const std::string& sha256)>;

}  // namespace velmar::aktualisierung
