// On Windows the system ends a read left behind where it can: a synchronous read of
// a pipe that never gets a byte is cancelled (CancelSynchronousIo), so its worker is
// free again without the writer ever writing or closing.
#include "Plattform/Lesewache.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "Testhilfe/WarteBis.h"

namespace velmar::dateien {
namespace {

using namespace std::chrono_literals;

TEST(LesewacheWindows, EinZurueckgelassenesLesenBrichtDasSystemAb) {
  HANDLE lesen = nullptr, schreiben = nullptr;
  ASSERT_TRUE(::CreatePipe(&lesen, &schreiben, nullptr, 0));
  const bool geendet = Lesewache::Abwarten(
      [lesen] {
        char zeichen = 0;
        DWORD gelesen = 0;
        ::ReadFile(lesen, &zeichen, 1, &gelesen, nullptr);
      },
      {20ms, {}});
  EXPECT_FALSE(geendet);
  EXPECT_TRUE(test::WarteBis([] { return Lesewache::Zurueckgelassen() == 0; }));
  ::CloseHandle(schreiben);
  ::CloseHandle(lesen);
}

}  // namespace
}  // namespace velmar::dateien
