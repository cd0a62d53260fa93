/*
 * Checks the quoting of Windows command line arguments against the exact text expected and by
 * splitting the result again. Each case runs alone first, then all run together, where a wrong
 * quote would spill into its neighbours.
 */
#include "Plattform/Befehlszeile.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmar::system {
namespace {

// Splits like the C runtime of Windows (and CommandLineToArgvW) after the program name:
// the independent check that every quoted argument comes back as it was.
std::vector<std::string> Zerlege(std::string_view zeile) {
  std::vector<std::string> teile;
  std::size_t i = 0;
  while (i < zeile.size()) {
    while (i < zeile.size() && (zeile[i] == ' ' || zeile[i] == '\t')) ++i;
    if (i == zeile.size()) break;
    std::string teil;
    bool inAnfuehrung = false;
    for (; i < zeile.size(); ++i) {
      std::size_t n = 0;
      while (i < zeile.size() && zeile[i] == '\\') ++n, ++i;
      if (i < zeile.size() && zeile[i] == '"') {
        // Backslashes count as escapes only before a quote: each pair yields one, and an odd one
        // left over makes the quote literal. Three and a quote thus give one backslash and a quote
        // character.
        teil.append(n / 2, '\\');
        if (n % 2 == 1) {
          teil += '"';
          continue;
        }
        inAnfuehrung = !inAnfuehrung;
        continue;
      }
      teil.append(n, '\\');
      // The run of backslashes may have reached the end, so this must precede the reads of
      // zeile[i].
      if (i == zeile.size()) break;
      if (!inAnfuehrung && (zeile[i] == ' ' || zeile[i] == '\t')) break;
      teil += zeile[i];
    }
    // Pushed even when empty, or "" would vanish as an argument.
    teile.push_back(teil);
  }
  return teile;
}

TEST(Befehlszeile, JedesArgumentKommtUnveraendertZurueck) {
  struct Fall {
    std::string argument;
    std::string zitiert;
  };
  const std::vector<Fall> faelle = {
      {"einfach", "einfach"},
      {"", "\"\""},
      {"mit leer", "\"mit leer\""},
      {"tab\there", "\"tab\there\""},
      {"a\"b", "\"a\\\"b\""},
      {"C:\\Pfad\\", "C:\\Pfad\\"},                  // no blank: backslashes stay as they are
      {"C:\\Mein Pfad\\", "\"C:\\Mein Pfad\\\\\""},  // doubled before the closing quote
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"\\\\server\\teil", "\\\\server\\teil"},
      {"ä ö", "\"ä ö\""},
  };
  std::vector<std::string> alle;
  for (const Fall& f : faelle) {
    EXPECT_EQ(Befehlszeilenargument(f.argument), f.zitiert) << f.argument;
    EXPECT_EQ(Zerlege(Befehlszeilenargument(f.argument)), std::vector<std::string>{f.argument}) << f.argument;
    alle.push_back(f.argument);
  }
  const std::string zeile = Befehlszeile("C:\\Programme\\Velmar Studio\\studio.exe", alle);
  EXPECT_TRUE(zeile.starts_with("\"C:\\Programme\\Velmar Studio\\studio.exe\" einfach \"\" ")) << zeile;
  // The 5 skips .exe and its closing quote, leaving only the arguments.
  const std::string argumente = zeile.substr(zeile.find(".exe\"") + 5);
  EXPECT_EQ(Zerlege(argumente), alle);
}

}  // namespace
}  // namespace velmar::system
