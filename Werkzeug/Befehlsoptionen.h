// The options of one command of the publisher's tool: "--name WERT",
// "--name=WERT", flags, and the rest as words in their order.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::werkzeug {

struct Option {
  std::string_view name;
  bool mitWert = true;
  bool mehrfach = false;
};

// The words and options of one command.
struct Befehlsoptionen {
  std::vector<std::string> worte;
  std::map<std::string, std::vector<std::string>, std::less<>> optionen;

  bool Hat(std::string_view name) const { return optionen.find(name) != optionen.end(); }
  std::optional<std::string> Wert(std::string_view name) const {
    auto it = optionen.find(name);
    if (it == optionen.end() || it->second.empty()) return std::nullopt;
    return it->second.front();
  }
  std::vector<std::string> Werte(std::string_view name) const {
    auto it = optionen.find(name);
    return it == optionen.end() ? std::vector<std::string>{} : it->second;
  }
};

// Splits the arguments after the command word by the options allowed for
// `befehl`; nothing, with the message, for an unknown, repeated, empty or
// missing value.
std::optional<Befehlsoptionen> Zerlege(std::span<const std::string> argumente, std::span<const Option> erlaubt,
                                    std::string_view befehl, std::string& meldung);

}  // namespace velmar::werkzeug
