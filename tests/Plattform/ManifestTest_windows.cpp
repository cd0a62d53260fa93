// The launcher's application manifest (embedded in this test program too): the
// system binds Common Controls 6, the side-by-side assembly the task dialog
// needs, rather than the old comctl32 of the system folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace velmar {
namespace {

TEST(Manifest, BindetCommonControls6) {
  const HMODULE modul = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(modul, nullptr);
  wchar_t pfad[MAX_PATH * 2] = {};
  ASSERT_GT(GetModuleFileNameW(modul, pfad, MAX_PATH * 2), 0u);
  std::wstring klein(pfad);
  for (wchar_t& c : klein) c = static_cast<wchar_t>(towlower(c));
  EXPECT_NE(klein.find(L"\\winsxs\\"), std::wstring::npos) << std::string(klein.begin(), klein.end());
  EXPECT_NE(klein.find(L"common-controls_6595b64144ccf1df_6."), std::wstring::npos);
}

}  // namespace
}  // namespace velmar
