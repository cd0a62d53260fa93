// Waiting for an event that shows only in its effects (a file appears, a process
// ends, a count is reached): the condition is asked again after a short pause
// that grows from one millisecond to twenty, so that a quick event is seen at once
// and a slow one costs little. Tests wait for the event itself this way, never
// for a fixed time that stands in for it.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace velmar::test {

// True as soon as `bedingung` holds; false when it still does not after `frist`.
inline bool WarteBis(const std::function<bool()>& bedingung,
                     std::chrono::milliseconds frist = std::chrono::seconds(60)) {
  const auto ende = std::chrono::steady_clock::now() + frist;
  std::chrono::milliseconds pause(1);
  while (!bedingung()) {
    if (std::chrono::steady_clock::now() > ende) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace velmar::test
