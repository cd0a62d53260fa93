#include "Plattform/Befehlszeile.h"

namespace velmar::system {

std::string Befehlszeilenargument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(argument);
  std::string text = "\"";
  std::size_t schraegstriche = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++schraegstriche;
      continue;
    }
    // Backslashes count only before a quote: there each needs its twin, and the quote one more.
    text.append(c == '"' ? 2 * schraegstriche + 1 : schraegstriche, '\\');
    schraegstriche = 0;
    text += c;
  }
  // Before the closing quote, too.
  text.append(2 * schraegstriche, '\\');
  text += '"';
  return text;
}

std::string Befehlszeile(std::string_view programm, const std::vector<std::string>& argumente) {
  std::string zeile = "\"";
  zeile += programm;
  zeile += '"';
  for (const std::string& a : argumente) {
    zeile += ' ';
    zeile += Befehlszeilenargument(a);
  }
  return zeile;
}

}  // namespace velmar::system
