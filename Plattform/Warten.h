// Waiting that a cancellation ends at once: the timer of the supervision rounds and
// of retries. No busy waiting: the thread sleeps until the time is up or the stop
// token is signalled.
#pragma once

#include <chrono>
#include <stop_token>

namespace velmar {

// Waits the pause; false when it was cut short (or never began) by cancellation.
bool Warte(std::chrono::nanoseconds pause, std::stop_token abbruch);

}  // namespace velmar
