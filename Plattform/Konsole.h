// The caller's console, for a launcher started from one.
#pragma once

namespace velmar {

class Konsole {
 public:
  // Attaches to the parent's console when the process has no error stream of its
  // own and switches its output to UTF-8 until the process ends. Where a program
  // always owns its standard streams there is nothing to do.
  static void AnAufrufer();
};

}  // namespace velmar
