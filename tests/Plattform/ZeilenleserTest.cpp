#include "Plattform/Zeilenleser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmar::system {
namespace {

std::vector<std::string> Zeilen(const std::vector<std::string>& stuecke, std::size_t grenze) {
  std::vector<std::string> zeilen;
  Zeilenleser leser([&](std::string z) { zeilen.push_back(std::move(z)); }, grenze);
  for (const std::string& s : stuecke) leser.Nimm(s);
  leser.Ende();
  return zeilen;
}

TEST(Zeilenleser, ZeilenUeberStueckgrenzenHinweg) {
  struct Fall {
    std::vector<std::string> stuecke;
    std::vector<std::string> zeilen;
  };
  const std::vector<Fall> faelle = {
      {{"ab", "c\nd", "e\n"}, {"abc", "de"}},
      {{"a\r\n", "b\r", "\n"}, {"a", "b"}},        // CR LF, also when split between two reads
      {{"a\rb\n"}, {"a\rb"}},                       // a CR inside the line stays
      {{"\n\n"}, {"", ""}},                         // empty lines are lines
      {{"rest"}, {"rest"}},                         // the end of the stream gives the last line
      {{""}, {}},
      {{"12345678", "9\n"}, {"12345678", "9"}},     // cut at the bound
      {{"1234567\xC3\xA4" "b\n"}, {"1234567", "\xC3\xA4" "b"}},  // never inside a character
      {{"a\xFF" "b\n"}, {"a\xEF\xBF\xBD" "b"}},     // invalid UTF-8 replaced
  };
  for (const Fall& f : faelle) EXPECT_EQ(Zeilen(f.stuecke, 8), f.zeilen) << f.stuecke.front();
}

}  // namespace
}  // namespace velmar::system
