#include "Plattform/Lesewache.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Plattform/Dateistrom.h"
#include "Plattform/Fehler.h"

namespace velmar::dateien {

namespace fs = std::filesystem;

namespace {

// One step and its outcome, shared by the waiter and the worker.
struct Schritt {
  std::function<void()> arbeit;
  std::mutex sperre;
  std::condition_variable_any geendet;
  bool fertig = false;
  bool verlassen = false;
  std::exception_ptr fehler;
};

// One worker thread and the step handed to it.
struct Helfer {
  std::mutex sperre;
  std::condition_variable signal;
  std::shared_ptr<Schritt> schritt;
  std::intptr_t faden = 0;
};

// An idle worker ends after this long, so that a process that watched reads once
// does not keep their threads.
constexpr auto Ruhezeit = std::chrono::seconds(20);

std::atomic<std::size_t> zurueckgelassen{0};

class Helferschaft;
Helferschaft& Helfende();

// The idle workers of the process. Never destroyed: a worker left behind may return
// from the system after main has ended.
class Helferschaft {
 public:
  Helferschaft() {
    // A forked child (the tests fork) has only the forking thread: the idle workers
    // of the list are not there, and a step handed to one would wait for ever.
    intern::BeiAbspaltung([] { Helfende().sperre_.lock(); }, [] { Helfende().sperre_.unlock(); },
                          [] {
                            Helferschaft& h = Helfende();
                            // Their threads are gone; what they own is left alone, as a fork leaves it.
                            for (auto& helfer : h.frei_) new std::shared_ptr<Helfer>(std::move(helfer));
                            h.frei_.clear();
                            zurueckgelassen.store(0, std::memory_order_relaxed);
                            h.sperre_.unlock();
                          });
  }

  std::shared_ptr<Helfer> Nimm() {
    {
      const std::lock_guard sperre(sperre_);
      if (!frei_.empty()) {
        std::shared_ptr<Helfer> helfer = std::move(frei_.back());
        frei_.pop_back();
        return helfer;
      }
    }
    auto helfer = std::make_shared<Helfer>();
    std::thread([this, helfer] { Arbeite(helfer); }).detach();
    return helfer;
  }

 private:
  void Gib(const std::shared_ptr<Helfer>& helfer) {
    const std::lock_guard sperre(sperre_);
    frei_.push_back(helfer);
  }

  // False when someone took the worker meanwhile: a step is on its way to it.
  bool Entlasse(const std::shared_ptr<Helfer>& helfer) {
    const std::lock_guard sperre(sperre_);
    const auto stelle = std::find(frei_.begin(), frei_.end(), helfer);
    if (stelle == frei_.end()) return false;
    frei_.erase(stelle);
    return true;
  }

  void Arbeite(const std::shared_ptr<Helfer>& helfer) {
    helfer->faden = intern::EigenerFaden();
    for (;;) {
      std::shared_ptr<Schritt> schritt;
      {
        std::unique_lock sperre(helfer->sperre);
        if (!helfer->signal.wait_for(sperre, Ruhezeit, [&] { return helfer->schritt != nullptr; })) {
          sperre.unlock();
          if (Entlasse(helfer)) break;
          continue;
        }
        schritt = std::move(helfer->schritt);
      }
      std::exception_ptr fehler;
      try {
        schritt->arbeit();
      } catch (...) {
        fehler = std::current_exception();
      }
      // What the step owned goes now, whether or not anyone still waits for it.
      schritt->arbeit = nullptr;
      // Idle again before the waiter hears of it, so that its next step finds this worker.
      Gib(helfer);
      bool verlassen = false;
      {
        const std::lock_guard sperre(schritt->sperre);
        schritt->fertig = true;
        schritt->fehler = std::move(fehler);
        verlassen = schritt->verlassen;
      }
      schritt->geendet.notify_all();
      if (verlassen) zurueckgelassen.fetch_sub(1, std::memory_order_relaxed);
    }
    intern::GibFadenFrei(helfer->faden);
  }

  friend Helferschaft& Helfende();
  std::mutex sperre_;
  std::vector<std::shared_ptr<Helfer>> frei_;
};

Helferschaft& Helfende() {
  static Helferschaft* const helfende = new Helferschaft;
  return *helfende;
}

}  // namespace

bool Lesewache::Abwarten(std::function<void()> schritt, const Lesefrist& frist) {
  if (!schritt) WirfArgument("schritt");
  if (frist.Abbruch.stop_requested()) WirfAbbruch();
  const auto bis = std::chrono::steady_clock::now() + frist.Stillstand;
  auto auftrag = std::make_shared<Schritt>();
  auftrag->arbeit = std::move(schritt);
  const std::shared_ptr<Helfer> helfer = Helfende().Nimm();
  {
    const std::lock_guard sperre(helfer->sperre);
    helfer->schritt = auftrag;
  }
  helfer->signal.notify_one();

  std::unique_lock sperre(auftrag->sperre);
  if (!auftrag->geendet.wait_until(sperre, frist.Abbruch, bis, [&] { return auftrag->fertig; })) {
    // Not fertig under the lock: the worker is still in this step, so ending its
    // blocked call cannot touch another step's.
    auftrag->verlassen = true;
    zurueckgelassen.fetch_add(1, std::memory_order_relaxed);
    intern::BrichAb(helfer->faden);
    if (frist.Abbruch.stop_requested()) WirfAbbruch();
    return false;
  }
  if (auftrag->fehler) std::rethrow_exception(auftrag->fehler);
  return true;
}

std::size_t Lesewache::Zurueckgelassen() noexcept { return zurueckgelassen.load(std::memory_order_relaxed); }

Lesewache::Lesewache(const Deskriptor& datei, Lesefrist frist)
    : eigen_(std::make_shared<const Deskriptor>(Verdopple(datei, "Öffnen eines zweiten Griffs"))),
      frist_(std::move(frist)) {}

bool Lesewache::Stillgestanden() const noexcept { return stillgestanden_.load(std::memory_order_relaxed); }

std::size_t Lesewache::Lies(void* ziel, std::size_t anzahl, const fs::path& datei) const {
  return Lese(0, false, ziel, anzahl, datei);
}

std::size_t Lesewache::LiesAn(std::uint64_t stelle, void* ziel, std::size_t anzahl, const fs::path& datei) const {
  return Lese(stelle, true, ziel, anzahl, datei);
}

std::size_t Lesewache::Lese(std::uint64_t stelle, bool positioniert, void* ziel, std::size_t anzahl,
                            const fs::path& datei) const {
  // The worker reads into a buffer of its own: the caller's may be gone when a read
  // left behind returns.
  struct Ergebnis {
    std::unique_ptr<char[]> puffer;
    std::size_t gelesen = 0;
  };
  auto ergebnis = std::make_shared<Ergebnis>();
  ergebnis->puffer = std::make_unique_for_overwrite<char[]>(anzahl);
  const bool geendet = Abwarten(
      [ergebnis, eigen = eigen_, stelle, positioniert, anzahl, name = datei] {
        ergebnis->gelesen = positioniert ? eigen->LiesAn(stelle, ergebnis->puffer.get(), anzahl, name)
                                         : eigen->Lies(ergebnis->puffer.get(), anzahl, name);
      },
      frist_);
  if (!geendet) {
    stillgestanden_.store(true, std::memory_order_relaxed);
    throw Fehler(Fehlerart::EinAusgabe, Bei("Lesen", datei) + ": keine Antwort");
  }
  std::memcpy(ziel, ergebnis->puffer.get(), ergebnis->gelesen);
  return ergebnis->gelesen;
}

}  // namespace velmar::dateien

namespace velmar::dateien {

void Deskriptor::Bewache(const Lesefrist& frist) {
  // The workers' handle reads unwatched.
  wache_.reset();
  wache_ = std::make_shared<const Lesewache>(*this, frist);
}

bool Deskriptor::Stillgestanden() const noexcept { return wache_ && wache_->Stillgestanden(); }

}  // namespace velmar::dateien
