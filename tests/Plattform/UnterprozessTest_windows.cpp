// The tie between a child's tree and the process that owns it on Windows: a launcher
// ended from outside (TerminateProcess, the only hard end there) takes its product's
// tree along, while what is left of a tree that ended by itself stays.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "Testhilfe/Signal.h"
#include "Testhilfe/TempOrdner.h"
#include "Unterprozesshilfe.h"

namespace velmar::system {
namespace {

using namespace std::chrono_literals;

// The process of the id written to the file, to wait on. A process start under Wine
// on a busy machine can take many seconds; a file that never comes leaves Da() false.
class Fremder {
 public:
  explicit Fremder(const std::filesystem::path& pidDatei) {
    if (!test::WarteBis([&] { return std::filesystem::exists(pidDatei); }, 60s)) return;
    const DWORD pid = static_cast<DWORD>(std::stoul(test::Lies(pidDatei)));
    griff_ = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  }
  ~Fremder() {
    if (griff_ == nullptr) return;
    TerminateProcess(griff_, 1);
    CloseHandle(griff_);
  }
  Fremder(const Fremder&) = delete;
  Fremder& operator=(const Fremder&) = delete;

  bool Da() const { return griff_ != nullptr; }
  // True once it ended; false while it still runs after `frist`.
  bool Endet(std::chrono::milliseconds frist) const {
    return WaitForSingleObject(griff_, static_cast<DWORD>(frist.count())) == WAIT_OBJECT_0;
  }

 private:
  HANDLE griff_ = nullptr;
};

TEST(UnterprozessWindows, EinGetoeteterBesitzerNimmtDenBaumDesKindesMit) {
  test::TempOrdner ordner;
  // The test product in the launcher's place: it owns a child as the launcher owns the product.
  Unterprozess besitzer = Unterprozess::Starte(Auftrag({"--kind", (ordner / "kind").string(), "--haenge"}));
  const Fremder kind(ordner / "kind");
  ASSERT_TRUE(kind.Da());
  ASSERT_FALSE(kind.Endet(0ms));
  ASSERT_TRUE(test::Sende(besitzer.Nummer(), test::Signal::Toeten));
  ASSERT_TRUE(test::WarteBis([&] { return !besitzer.Laeuft(); }));
  EXPECT_TRUE(kind.Endet(10s)) << "the child outlived its killed owner";
}

TEST(UnterprozessWindows, WasEinVonSelbstBeendetesKindStarteteBleibt) {
  // As the system's own helpers that a product starts (Wine's desktop process) do.
  test::TempOrdner ordner;
  std::optional<Unterprozess> kind = Unterprozess::Starte(Auftrag({"--enkel", (ordner / "enkel").string()}));
  const Fremder enkel(ordner / "enkel");
  ASSERT_TRUE(enkel.Da());
  EXPECT_EQ(WarteAufEnde(*kind), 0);
  kind.reset();
  EXPECT_FALSE(enkel.Endet(200ms)) << "the job took the rest of a tree that ended by itself along";
}

}  // namespace
}  // namespace velmar::system
