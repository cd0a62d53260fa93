// A thread of this process seen from outside: whether it sleeps in the kernel. A
// test that must act while another thread is inside a blocking wait (cancel it,
// end what it waits for) waits for that, not for a time that usually suffices.
// Linux only: the state comes from /proc.
#pragma once

#include <chrono>

namespace velmar::test {

// The calling thread's number, to hand to another thread.
long EigenerFaden() noexcept;

// True as soon as the thread sleeps in the kernel (a wait, a poll, a lock); false
// when it still runs after `frist`. A thread that sleeps once it entered a wait is
// inside it: call this only while the thread does nothing else that blocks.
bool WarteBisBlockiert(long faden, std::chrono::milliseconds frist = std::chrono::seconds(10));

}  // namespace velmar::test
