// Cuts the bytes of an output stream into lines for Unterprozess: a line ends at
// "\n" (a "\r" before it is dropped), is at most a bound long (longer ones arrive in
// pieces, cut between characters), and reaches the receiver as valid UTF-8.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velmar::system {

class Zeilenleser {
 public:
  Zeilenleser(std::function<void(std::string)> empfang, std::size_t grenze)
      : empfang_(std::move(empfang)), grenze_(grenze) {}

  void Nimm(std::string_view bytes);
  // The end of the stream: a last line without terminator goes out.
  void Ende();

 private:
  void Gib(std::string zeile);

  std::function<void(std::string)> empfang_;
  std::size_t grenze_;
  std::string offen_;
};

}  // namespace velmar::system
