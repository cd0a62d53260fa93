// The package check the store calls before it unpacks anything: package file,
// version order, the store's runtime identifier and the package's SHA-256 text
// (lower case). An error text refuses the package; nothing accepts it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Global.Aktualisierung/FassungsAuftrag.h"

namespace velmar::aktualisierung {

using Paketpruefung = std::function<std::optional<std::string>(
    const std::filesystem::path& paket, const FassungsAuftrag& auftrag, const std::string& rid,
    const std::string& sha256)>;

}  // namespace velmar::aktualisierung
