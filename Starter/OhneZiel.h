// The update source as the supervisor of a start command sees it: reached, but
// naming no target and fetching nothing, so the supervisor never switches by
// itself. Reports go on to the real source.
#pragma once

#include "Global.Aktualisierung/Quellen/IQuelle.h"

namespace velmar::starter {

class OhneZiel : public aktualisierung::IQuelle {
 public:
  explicit OhneZiel(aktualisierung::IQuelle& quelle) : quelle_(quelle) {}

  using IQuelle::HolenAsync;
  aktualisierung::Zielantwort ZielAsync(const std::string&, std::stop_token) override {
    return {.Auftrag = std::nullopt, .Erreicht = true};
  }
  bool HolenAsync(const std::string&, const std::filesystem::path&, std::optional<std::uint64_t>,
                  std::stop_token) override {
    return false;
  }
  bool BerichtAsync(const aktualisierung::Starterbericht& bericht, std::stop_token abbruch) override {
    return quelle_.BerichtAsync(bericht, std::move(abbruch));
  }

 private:
  aktualisierung::IQuelle& quelle_;
};

}  // namespace velmar::starter
