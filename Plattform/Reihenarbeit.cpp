#include "Plattform/Reihenarbeit.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Plattform/Fehler.h"

namespace velmar {

namespace {

// What the threads share: the next step to start, the first failure so far and the
// steps running now, so that a failure can stop those behind it.
class Reihe {
 public:
  Reihe(std::size_t anzahl, std::size_t faeden, const Reihenschritt& schritt, std::stop_token abbruch)
      : anzahl_(anzahl), grenze_(anzahl), schritt_(schritt), abbruch_(std::move(abbruch)), laufend_(faeden) {}

  // One thread's share: steps in row order until none is left before the first failure.
  void Arbeite(std::size_t faden) noexcept {
    for (;;) {
      std::size_t stelle = 0;
      std::stop_source stop;
      {
        const std::lock_guard sperre(sperre_);
        if (naechste_ >= grenze_) return;
        stelle = naechste_++;
        laufend_[faden] = Laufend{stelle, stop};
      }
      Fehlermeldung fehler;
      std::exception_ptr ausnahme;
      try {
        const std::stop_callback weiter(abbruch_, [&stop] { stop.request_stop(); });
        if (abbruch_.stop_requested()) WirfAbbruch();
        fehler = schritt_(stelle, stop.get_token());
      } catch (...) {
        ausnahme = std::current_exception();
      }
      std::vector<std::stop_source> dahinter;
      {
        const std::lock_guard sperre(sperre_);
        laufend_[faden].reset();
        if ((fehler || ausnahme) && stelle < grenze_)
          dahinter = Scheitere(stelle, std::move(fehler), std::move(ausnahme));
      }
      // Outside the lock: a step's stop callbacks run right here.
      for (std::stop_source& s : dahinter) s.request_stop();
    }
  }

  Fehlermeldung Ergebnis() const {
    if (grenze_ == anzahl_) return {};
    if (abbruch_.stop_requested()) WirfAbbruch();
    if (ausnahme_) std::rethrow_exception(ausnahme_);
    return fehler_;
  }

 private:
  struct Laufend {
    std::size_t stelle;
    std::stop_source stop;
  };

  // Under the lock: the earliest failure so far. Returns the stops of the steps
  // running behind it, which are moot now.
  std::vector<std::stop_source> Scheitere(std::size_t stelle, Fehlermeldung fehler, std::exception_ptr ausnahme) {
    grenze_ = stelle;
    fehler_ = std::move(fehler);
    ausnahme_ = std::move(ausnahme);
    std::vector<std::stop_source> dahinter;
    for (const std::optional<Laufend>& l : laufend_)
      if (l && l->stelle > stelle) dahinter.push_back(l->stop);
    return dahinter;
  }

  const std::size_t anzahl_;
  std::mutex sperre_;
  std::size_t naechste_ = 0;
  std::size_t grenze_;  // the first step that failed; anzahl_ while none has
  Fehlermeldung fehler_;
  std::exception_ptr ausnahme_;
  const Reihenschritt& schritt_;
  const std::stop_token abbruch_;
  std::vector<std::optional<Laufend>> laufend_;  // per thread
};

}  // namespace

Fehlermeldung ErledigeInReihe(std::size_t anzahl, std::size_t gleichzeitig, const Reihenschritt& schritt,
                              std::stop_token abbruch) {
  if (!schritt) WirfArgument("schritt");
  const std::size_t faeden = std::min(anzahl, std::max<std::size_t>(gleichzeitig, 1));
  if (faeden <= 1) {
    for (std::size_t stelle = 0; stelle < anzahl; ++stelle) {
      if (abbruch.stop_requested()) WirfAbbruch();
      if (Fehlermeldung fehler = schritt(stelle, abbruch)) return fehler;
    }
    return {};
  }

  Reihe reihe(anzahl, faeden, schritt, std::move(abbruch));
  {
    std::vector<std::jthread> helfer;
    helfer.reserve(faeden - 1);
    for (std::size_t faden = 1; faden < faeden; ++faden) {
      try {
        helfer.emplace_back([&reihe, faden] { reihe.Arbeite(faden); });
      } catch (const std::system_error&) {
        break;  // no more threads to be had: the ones there share the work
      }
    }
    reihe.Arbeite(0);
  }
  return reihe.Ergebnis();
}

}  // namespace velmar
