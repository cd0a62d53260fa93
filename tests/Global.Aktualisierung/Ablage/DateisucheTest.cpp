#include <gtest/gtest.h>

#include <filesystem>

#include "Global.Aktualisierung/Ablage/Dateisuche.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::aktualisierung {
namespace {

namespace fs = std::filesystem;
using test::Schreibe;
using test::TempOrdner;

TEST(Dateisuche, StufeFuerStufeInFesterReihenfolge) {
  TempOrdner t;
  const fs::path roh = t / "roh";
  Schreibe(roh / "a/tief/app", "zweite Stufe");
  Schreibe(roh / "c/app", "erste Stufe, nach B");
  Schreibe(roh / "B/app", "erste Stufe, ordinal vor a und c");
  fs::create_directories(roh / "app");  // a folder of that name is no file

  EXPECT_EQ(SucheDatei(roh, "app"), roh / "B" / "app");
  fs::remove_all(roh / "B");
  EXPECT_EQ(SucheDatei(roh, "app"), roh / "c" / "app");
  fs::remove_all(roh / "c");
  EXPECT_EQ(SucheDatei(roh, "app"), roh / "a" / "tief" / "app");
  Schreibe(roh / "app.exe", "oben");
  EXPECT_EQ(SucheDatei(roh, "app.exe"), roh / "app.exe");
  EXPECT_EQ(SucheDatei(roh, "fehlt"), std::nullopt);
}

}  // namespace
}  // namespace velmar::aktualisierung
