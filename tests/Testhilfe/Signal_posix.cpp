/*
 * Translates the tests' signals into POSIX numbers and names and sends them with kill.
 */
#include "Testhilfe/Signal.h"

#include <signal.h>

namespace velmar::test {

namespace {

int Nummer(Signal signal) noexcept {
  switch (signal) {
    case Signal::Beenden:
      return SIGTERM;
    case Signal::Unterbrechen:
      return SIGINT;
    case Signal::Auflegen:
      return SIGHUP;
    case Signal::Toeten:
      break;
  }
  return SIGKILL;
}

}  // namespace

std::string_view Name(Signal signal) noexcept {
  switch (signal) {
    case Signal::Beenden:
      return "SIGTERM";
    case Signal::Unterbrechen:
      return "SIGINT";
    case Signal::Auflegen:
      return "SIGHUP";
    case Signal::Toeten:
      break;
  }
  return "SIGKILL";
}

bool Sende(long prozess, Signal signal) noexcept {
  // kill reads 0 and negative numbers as groups of processes, and -1 as every process it may
  // signal, so only positive numbers get through.
  return prozess > 0 && ::kill(static_cast<pid_t>(prozess), Nummer(signal)) == 0;
}

}  // namespace velmar::test
