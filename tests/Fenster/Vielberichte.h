// A download's progress as it reaches an installer window: the byte counter of the
// installation, fed from many threads at once.
#pragma once

#include <cstdint>
#include <future>
#include <string>

#include "Starter/Anzeige/IStarteranzeige.h"

namespace velmar::test {

inline const std::string Ladetext = "Lädt Fassung 2.0.0.1 …";

// `threads` threads each add one byte `je` times to one byte counter of the
// expected total threads × je, which reports every addition to the display as
// "Lädt Fassung 2.0.0.1 …"; returns once all have ended.
void LadeAusVielenThreads(starter::IStarteranzeige& anzeige, int threads, int je);

// Fulfils the promise once: when asked, or at the end of its scope.
class Freigabe {
 public:
  explicit Freigabe(std::promise<void>& versprechen) : versprechen_(versprechen) {}
  ~Freigabe() { Gib(); }
  Freigabe(const Freigabe&) = delete;
  Freigabe& operator=(const Freigabe&) = delete;
  void Gib() {
    if (!gegeben_) versprechen_.set_value();
    gegeben_ = true;
  }

 private:
  std::promise<void>& versprechen_;
  bool gegeben_ = false;
};

}  // namespace velmar::test
