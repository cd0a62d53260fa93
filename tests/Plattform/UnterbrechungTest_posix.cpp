// Each case runs in a forked child: it is alone there with its signals, and a
// signal that ends the process shows in its exit status instead of ending the tests.
#include "Plattform/Unterbrechung.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "Testhilfe/Kind.h"
#include "Testhilfe/WarteBis.h"

namespace velmar {
namespace {

int ImKindprozess(const std::function<int()>& ablauf) {
  test::Kind kind(ablauf);
  const test::Kind::Ende ende = kind.Warte();
  return ende.signal != 0 ? 128 + ende.signal : ende.code;
}

bool WarteAufAbbruch(const std::stop_source& quelle) {
  return test::WarteBis([&] { return quelle.stop_requested(); }, std::chrono::seconds(10));
}

TEST(Unterbrechung, SignalBrichtAbUndBeendetNicht) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const int ergebnis = ImKindprozess([signal] {
      std::stop_source quelle;
      {
        Unterbrechung unterbrechung(quelle);
        ::kill(::getpid(), signal);
        if (!WarteAufAbbruch(quelle)) return 1;
        ::kill(::getpid(), signal);  // a second interrupt changes nothing
        // ... once the watcher has taken it: until then it is pending for the process.
        if (!test::WarteBis([signal] {
              sigset_t anstehend;
              sigpending(&anstehend);
              return sigismember(&anstehend, signal) == 0;
            }, std::chrono::seconds(10)))
          return 2;
      }
      // After the handler is gone, a late interrupt still cannot end the process.
      ::kill(::getpid(), signal);
      return 0;
    });
    EXPECT_EQ(ergebnis, 0) << strsignal(signal);
  }
}

TEST(Unterbrechung, OhneSignalKeinAbbruch) {
  EXPECT_EQ(ImKindprozess([] {
              std::stop_source quelle;
              { Unterbrechung unterbrechung(quelle); }
              return quelle.stop_requested() ? 1 : 0;
            }),
            0);
}

}  // namespace
}  // namespace velmar
