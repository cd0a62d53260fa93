// Helpers of the child process tests: the test product's start order, the wait for
// its end and the lines it writes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Plattform/Unterprozess.h"
#include "Testhilfe/Testprodukt.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::system {

// Starts the test product with `argumente`.
inline Startauftrag Auftrag(std::vector<std::string> argumente, const std::filesystem::path& ordner = {}) {
  Startauftrag a;
  a.Programm = test::Testprodukt();
  a.Argumente = std::move(argumente);
  a.Arbeitsordner = ordner;
  return a;
}

// Waits for the end up to `frist`; the exit code, or nothing while it still runs.
inline std::optional<std::int32_t> WarteAufEnde(Unterprozess& p, std::chrono::milliseconds frist = std::chrono::seconds(10)) {
  test::WarteBis([&] { return !p.Laeuft(); }, frist);
  return p.Exitcode();
}

// Collects the lines of both streams in arrival order.
struct Zeilen {
  std::mutex sperre;
  std::vector<std::string> liste;
  Unterprozess::Zeilenempfang Empfang() {
    return [this](std::string z) {
      std::lock_guard halt(sperre);
      liste.push_back(std::move(z));
    };
  }
};

}  // namespace velmar::system
