// The publisher's tool `velmar-paket`: development keys, signed packages,
// publishing into a source folder and the launcher's own package check, one
// command per call. Exit codes: 0 done (for "pruefe": the package is trusted),
// 1 failed (not trusted), 2 a command line the tool does not understand, with
// the usage. No key's content is ever printed.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace velmar::werkzeug {

class Paketwerkzeug {
 public:
  static constexpr int Erfolg = 0;
  static constexpr int Misserfolg = 1;
  static constexpr int FalscherAufruf = 2;

  static const std::string_view Aufruf;

  // Runs the command of the arguments (without the program name). Reports go
  // to `aus`, messages to `fehler`. Failures of input and output, access and
  // unreadable data end the command with 1; anything else is a defect and is
  // raised.
  static int Fuehre(const std::vector<std::string>& argumente, std::ostream& aus, std::ostream& fehler);
};

}  // namespace velmar::werkzeug
