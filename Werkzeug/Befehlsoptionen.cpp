/*
 * Walks the arguments once from left to right and sorts each into a word or an option, looking
 * options up in the table the caller passes. The first mistake ends the walk with a message, so a
 * half-read line is not returned.
 */
#include "Werkzeug/Befehlsoptionen.h"

#include <algorithm>

namespace velmar::werkzeug {

std::optional<Befehlsoptionen> Zerlege(std::span<const std::string> argumente, std::span<const Option> erlaubt,
                                    std::string_view befehl, std::string& meldung) {
  Befehlsoptionen zeile;
  for (std::size_t i = 0; i < argumente.size(); ++i) {
    const std::string& argument = argumente[i];
    if (!argument.starts_with("--")) {
      zeile.worte.push_back(argument);
      continue;
    }
    const std::size_t gleich = argument.find('=');
    // Only the first equals sign splits: "--kette=a=b" gives the name "--kette" and the value
    // "a=b". Without one, `gleich` is npos and the whole argument is the name.
    const std::string name = argument.substr(0, gleich);
    const auto option =
        std::find_if(erlaubt.begin(), erlaubt.end(), [&](const Option& o) { return o.name == name; });
    if (option == erlaubt.end()) {
      meldung = "Die Option „" + name + "“ gibt es bei „" + std::string(befehl) + "“ nicht.";
      return std::nullopt;
    }
    if (zeile.Hat(name) && !option->mehrfach) {
      meldung = "Die Option „" + name + "“ steht doppelt da.";
      return std::nullopt;
    }
    // The entry is created even for a flag, whose list stays empty; that is how Hat finds it and
    // how a second one is noticed.
    std::vector<std::string>& werte = zeile.optionen[name];
    if (!option->mitWert) {
      if (gleich != std::string::npos) {
        meldung = "Die Option „" + name + "“ nimmt keinen Wert.";
        return std::nullopt;
      }
      continue;
    }
    if (gleich != std::string::npos) {
      werte.push_back(argument.substr(gleich + 1));
    } else if (i + 1 < argumente.size()) {
      werte.push_back(argumente[++i]);
    } else {
      meldung = "Der Option „" + name + "“ fehlt ihr Wert.";
      return std::nullopt;
    }
    if (werte.back().empty()) {
      meldung = "Der Wert der Option „" + name + "“ ist leer.";
      return std::nullopt;
    }
  }
  return zeile;
}

}  // namespace velmar::werkzeug
