// The start tests' fixture: each test makes its users of the built launcher
// (Nutzer.h), a folder source filled by velmar-paket, and reads the product's
// record of its calls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Global.Aktualisierung/Ablage/Stand.h"
#include "Nutzer.h"
#include "Plattform/Pfadtext.h"
#include "Produktquelle.h"
#include "Starterhilfe.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using aktualisierung::Stand;

class Start : public testing::Test {
 protected:
  void SetUp() override {
    if (!Produktquelle::Bereit()) GTEST_SKIP() << "Diese Fassung trägt die Wurzel eines Herstellers.";
  }
};

inline std::size_t Zaehle(const std::vector<std::string>& texte, const std::string& text) {
  return static_cast<std::size_t>(std::count(texte.begin(), texte.end(), text));
}

}  // namespace velmar::test
