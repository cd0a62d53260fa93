// A version of "studio" that looks like program files and resources to deflate:
// lines of identifiers from a vocabulary, some far more frequent than others,
// indented, with hexadecimal numbers among them; it packs about 2:1. Made from a
// fixed seed, so every run and every machine gets the same bytes.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Plattform/Zieldatei.h"

namespace velmar::bench {

class Textprodukt {
 public:
  static constexpr int Dateien = 1990;  // the two required programs among them

  // Writes the version into `ordner`: the two required programs and text files of
  // `bytes` in all, of sizes between about a quarter and four times the mean.
  static void Baue(const std::filesystem::path& ordner, std::uint64_t bytes) {
    Textprodukt p;
    p.BaueIn(ordner, bytes);
  }

 private:
  Textprodukt() {
    for (int i = 0; i < 8192; ++i) {
      std::string wort;
      const int laenge = 3 + static_cast<int>(Zahl() % 10);
      for (int j = 0; j < laenge; ++j) wort += "abcdefghijklmnopqrstuvwxyz_"[Zahl() % 27];
      woerter_.push_back(std::move(wort));
    }
  }

  std::uint64_t Zahl() {
    x_ ^= x_ << 13;
    x_ ^= x_ >> 7;
    x_ ^= x_ << 17;
    return x_;
  }
  double Bruch() { return static_cast<double>(Zahl() >> 11) / 9007199254740992.0; }

  void Zeile(std::string& text) {
    for (std::uint64_t tief = Zahl() % 4; tief > 0; --tief) text += "    ";
    for (std::uint64_t n = 2 + Zahl() % 8; n > 0; --n) {
      const double u = Bruch();
      text += woerter_[static_cast<std::size_t>(u * std::sqrt(u) * static_cast<double>(woerter_.size()))];
      text += ' ';
    }
    if (Bruch() < 0.7) {
      static const char* const Ziffern = "0123456789abcdef";
      const std::uint64_t wert = Zahl();
      for (int i = 0; i < 8; ++i) text += Ziffern[(wert >> (4 * i)) & 15];
    }
    text += ";\n";
  }

  void BaueIn(const std::filesystem::path& ordner, std::uint64_t bytes) {
    std::filesystem::create_directories(ordner / "host");
    for (const auto& programm : {ordner / "Velmar.Studio.App", ordner / "host" / "Velmar.Studio.Host"}) {
      dateien::Zieldatei ziel(programm);
      ziel.Schreibe("#!/bin/sh\nexit 0\n");
      ziel.Schliesse();
      std::filesystem::permissions(programm, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::others_read);
    }
    // Sizes by weight, then scaled to the total.
    std::vector<double> gewichte;
    double summe = 0;
    for (int i = 0; i < Dateien - 2; ++i) {
      const double u = Bruch();
      gewichte.push_back(0.25 + 3.75 * u * u);
      summe += gewichte.back();
    }
    std::uint64_t uebrig = bytes;
    std::string text;
    for (int i = 0; i < Dateien - 2; ++i) {
      const std::uint64_t groesse =
          i + 3 == Dateien ? uebrig
                           : std::min<std::uint64_t>(uebrig, static_cast<std::uint64_t>(
                                                                 static_cast<double>(bytes) * gewichte[i] / summe));
      uebrig -= groesse;
      text.clear();
      while (text.size() < groesse) Zeile(text);
      text.resize(groesse);
      const auto datei = ordner / ("modul" + std::to_string(i / 100)) / ("teil" + std::to_string(i) + ".txt");
      std::filesystem::create_directories(datei.parent_path());
      dateien::Zieldatei ziel(datei);
      ziel.Schreibe(text);
      ziel.Schliesse();
    }
  }

  std::uint64_t x_ = 0x9E3779B97F4A7C15ull;
  std::vector<std::string> woerter_;
};

}  // namespace velmar::bench
