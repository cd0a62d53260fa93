// What the end of an installation shows: the product, its version and where everything lies.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmar::starter {

struct Installationsangaben {
  std::string Anzeigename;
  std::optional<std::string> Fassung;  // the active version
  std::filesystem::path Ordner;        // the product folder
  std::filesystem::path Starter;       // the installed launcher
  std::vector<std::filesystem::path> Verknuepfungen;  // the product's shortcuts that exist
  std::filesystem::path Protokoll;     // "starter.log"

  friend bool operator==(const Installationsangaben&, const Installationsangaben&) = default;
};

}  // namespace velmar::starter
