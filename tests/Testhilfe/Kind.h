// A function run in a forked child of this process, for work whose memory must be
// its own (a benchmark's peak) or that a test kills at any moment. Fork only from
// a single-threaded process: the child holds nothing but the calling thread.
#pragma once

#include <sys/types.h>

#include <functional>

namespace velmar::test {

class Kind {
 public:
  // The child ends with the code `arbeit` returns (0..255). An exception leaving it
  // is written to standard error and ends the child with code 2.
  // std::runtime_error when the system cannot fork.
  explicit Kind(const std::function<int()>& arbeit);
  // A child still running is killed and reaped.
  ~Kind();
  Kind(const Kind&) = delete;
  Kind& operator=(const Kind&) = delete;

  // Ends the child at once (SIGKILL); nothing when it has already ended.
  void Toete() noexcept;

  struct Ende {
    int code = -1;        // exit code; -1 when a signal ended it
    long spitzeKiB = 0;   // peak resident memory of the child
  };
  // Waits for the child's end; once.
  Ende Warte();

 private:
  pid_t pid_ = -1;
};

}  // namespace velmar::test
