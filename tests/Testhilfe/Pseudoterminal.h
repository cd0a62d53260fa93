// A pseudo-terminal for the tests of a program used from a terminal (POSIX): work in a
// forked child that leads a session of its own with the terminal as its controlling
// terminal and its three standard streams, as a shell gives a terminal to its
// foreground job; the test types into the terminal and reads what appears on it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Testhilfe/Kind.h"

namespace velmar::test {

class Pseudoterminal {
 public:
  // Opens the terminal; std::runtime_error when the system has none to give.
  Pseudoterminal();
  ~Pseudoterminal();
  Pseudoterminal(const Pseudoterminal&) = delete;
  Pseudoterminal& operator=(const Pseudoterminal&) = delete;

  // Runs `arbeit` in a child on the terminal (see above); one child per terminal.
  Kind& Starte(const std::function<int()>& arbeit);
  // Runs the program there: `aufruf.argumente` ([0] a path) with this process's
  // environment and `aufruf.umgebung` on top (its streams are the terminal's).
  Kind& Starte(const Aufruf& aufruf);
  // Types the bytes (a "\x03" is Ctrl+C, "\x1a" Ctrl+Z in the terminal's usual settings).
  void Tippe(std::string_view bytes);
  // Reads what appears on the terminal until it holds `text` (true) or `frist` has passed.
  bool WarteAuf(std::string_view text, std::chrono::milliseconds frist = std::chrono::seconds(20));
  // Everything read from the terminal so far.
  const std::string& Gelesen() const noexcept { return gelesen_; }

 private:
  int meister_ = -1;
  std::string untergeordnet_;  // the path of the child's side
  std::string gelesen_;
  std::unique_ptr<Kind> kind_;
};

}  // namespace velmar::test
