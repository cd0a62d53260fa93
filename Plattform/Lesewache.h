// Reads that a file system which stopped answering cannot hold for ever: a network
// share whose server went away leaves read(2) (and open, stat) blocked in the kernel,
// and on Linux nothing but the server's return ends such a call; on Windows
// CancelSynchronousIo ends it where the redirector allows. So the blocking step runs
// on a worker thread that the waiting side can leave behind. The waiter waits for the
// step until it ends, the stall time passes or its stop token is signalled; a worker
// left behind owns everything its step touches (its own handle of the file, its own
// buffer), finishes alone when the system returns at last, frees all of it and then
// serves the next step. Workers are kept for the process and reused, so that a watched
// read costs two thread hand-overs and a copy of the bytes, not a new thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

#include "Plattform/Deskriptor.h"

namespace velmar::dateien {

// How long one step may wait for the system, and who may end the wait.
struct Lesefrist {
  std::chrono::milliseconds Stillstand = std::chrono::seconds(60);
  std::stop_token Abbruch{};
};

class Lesewache {
 public:
  // Watches the reads of `datei`: the worker reads through a handle of its own to the
  // same open file (sharing its position).
  Lesewache(const Deskriptor& datei, Lesefrist frist);
  Lesewache(const Lesewache&) = delete;
  Lesewache& operator=(const Lesewache&) = delete;

  // As Deskriptor::Lies and LiesAn, waiting at most the stall time: then an
  // input/output error naming `datei` and the wait, and Stillgestanden() is true from
  // then on. A signalled stop token throws Fehlerart::Abbruch at once.
  std::size_t Lies(void* ziel, std::size_t anzahl, const std::filesystem::path& datei) const;
  std::size_t LiesAn(std::uint64_t stelle, void* ziel, std::size_t anzahl, const std::filesystem::path& datei) const;
  // True once a read of this file waited in vain.
  bool Stillgestanden() const noexcept;

  // Runs `schritt` on a worker and waits for it as the reads wait: true when it ended
  // (what it threw is thrown here), false when the stall time passed first; Abbruch
  // when the stop token was signalled. A step left behind runs on alone, so it must own
  // all it touches (take its arguments by value, its results through a shared_ptr).
  static bool Abwarten(std::function<void()> schritt, const Lesefrist& frist);
  // The steps of this process left behind that are still waiting for the system.
  static std::size_t Zurueckgelassen() noexcept;
  // True when the open file lies where a call may wait on something beyond this
  // machine: a network share, a file system served by a program (FUSE), or one the
  // system cannot tell. A local disk answers or fails, and its reads need no watch.
  static bool KannHaengen(const Deskriptor& datei) noexcept;

 private:
  std::size_t Lese(std::uint64_t stelle, bool positioniert, void* ziel, std::size_t anzahl,
                   const std::filesystem::path& datei) const;

  // The workers' handle: shared by the steps, so that one left behind keeps it open.
  std::shared_ptr<const Deskriptor> eigen_;
  Lesefrist frist_;
  mutable std::atomic<bool> stillgestanden_{false};
};

namespace intern {
// The calling thread as the system names it, for ending its blocked call (0 where the
// system cannot); given back with GibFadenFrei.
std::intptr_t EigenerFaden() noexcept;
void GibFadenFrei(std::intptr_t faden) noexcept;
// Asks the system to end the blocked input/output call of that thread, where it can.
void BrichAb(std::intptr_t faden) noexcept;
// Calls the three around a fork (before it, after it in the parent, in the child),
// where the system forks: a child has none of the parent's worker threads.
void BeiAbspaltung(void (*vorher)(), void (*eltern)(), void (*kind)()) noexcept;
}  // namespace intern

}  // namespace velmar::dateien
